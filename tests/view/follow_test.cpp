// Following the open files from the window: rows and counts joining the list as a writer appends,
// the open record held back, the sort, selection and place in the list kept, following switched
// off and on, and what became of a renamed or truncated file said in the status bar.
#include <unistd.h>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/kit/compress.h"
#include "tests/kit/scratch_folder.h"
#include "tests/kit/threads.h"
#include "tests/view/view_test_fixture.h"
#include "view/result_model.h"

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;

void Append(const fs::path& path, std::string_view bytes) {
  ASSERT_TRUE(AppendBytes(path, bytes)) << path;
}

// Long enough for a batch that would come to have come (batches come 250 ms apart at most).
constexpr int kQuietMs = 600;
constexpr int kPatienceMs = 5000;

class FollowTest : public ViewTest {
 protected:
  void SetUp() override {
    WriteSampleRule();
    MakeView();
    QObject::connect(view.get(), &CKepView::runSummaryChanged,
                     [this](const QString& text) { summary = text; });
  }
  // Opens the file with text and switches following on.
  void OpenAndFollow(const std::string& text) {
    log = WriteFile("app.log", text);
    view->OpenAndRun(log);
    ASSERT_TRUE(view->CanFollow());
    view->OnFollow();
    ASSERT_TRUE(view->following());
  }
  bool WaitForRows(std::size_t rows) {
    return QTest::qWaitFor([&] { return view->table().RowCount() == rows; }, kPatienceMs);
  }
  // Waits for the status bar to say text.
  ::testing::AssertionResult WaitForSummary(const QString& text) {
    if (QTest::qWaitFor([&] { return summary.contains(text); }, kPatienceMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the status bar says " << summary.toStdString();
  }
  // The cells of one column, top to bottom.
  QStringList Column(int column) const {
    QStringList cells;
    for (const QStringList& row : Rows())
      cells << row[column];
    return cells;
  }
  void SelectRow(int row) {
    view->selectionModel()->setCurrentIndex(
        view->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  QString SelectedCell(int column) const {
    const QModelIndexList selected = view->selectionModel()->selectedRows(column);
    return selected.size() == 1 ? selected.front().data().toString() : QString();
  }

  std::string log;
  QString summary;
};

// The status bar shows counts alone at most once a second, but the last of them is shown all
// the same: two batches read in the same second, the second changing only the counts.
TEST_F(FollowTest, StatusBarCatchesUpWithCountsThatCameInTheSameSecond) {
  using namespace std::chrono;
  OpenAndFollow(SampleText({{"1", "a", "10"}}));
  const auto now = system_clock::now();
  QTest::qWait(static_cast<int>(duration_cast<milliseconds>(ceil<seconds>(now) - now).count()) +
               50);
  // Record 3 starting completes record 2: shown, and the second text arrived in with it.
  Append(log, SampleText({{"2", "b", "20"}, {"3", "c", "30"}}));
  ASSERT_TRUE(WaitForRows(2));
  ASSERT_TRUE(WaitForSummary(QStringLiteral("2 行")));
  QTest::qWait(300);
  Append(log, SampleText({{"4", "d", "40"}}));
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_TRUE(WaitForSummary(QStringLiteral("3 行")));
}

// Rows join at the end as their records complete; the record open at the end of the text is not
// shown until the next starts or following is switched off; nothing written while following was
// off is lost when it is switched on again.
TEST_F(FollowTest, RowsJoinAsRecordsCompleteAndTheOpenRecordWaits) {
  OpenAndFollow(SampleText({{"1", "a", "10"}, {"2", "b", "20"}}));
  EXPECT_TRUE(summary.contains(QStringLiteral("追跡中"))) << summary.toStdString();
  Append(log, SampleText({{"3", "c", "30"}}) + "id:4,size:40;na");
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_TRUE(summary.contains(QStringLiteral("最終受信"))) << summary.toStdString();
  Append(log, "me:d\n");
  QTest::qWait(kQuietMs);
  EXPECT_EQ(view->table().RowCount(), 3u) << "the open record was shown early";
  EXPECT_EQ(Rows().back(), (QStringList{"3", "3", "c", "30"}));

  view->OnFollow();
  EXPECT_FALSE(view->following());
  EXPECT_EQ(Rows().back(), (QStringList{"4", "4", "d", "40"}));
  EXPECT_FALSE(summary.contains(QStringLiteral("追跡中"))) << summary.toStdString();

  Append(log, SampleText({{"5", "e", "50"}, {"6", "f", "60"}}));
  view->OnFollow();
  ASSERT_TRUE(WaitForRows(5));
  view->OnFollow();
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

// A writer appending in many small pieces while the list follows: when following ends the list
// holds exactly what a pick-up of the whole file gives, in the same order. Pauses longer than a
// batch gap make batches that shrink one after the other, each made in the memory of one the
// window gave back: a row of an earlier, longer batch must never come back.
TEST_F(FollowTest, WriterThreadRowsMatchAPickUpOfTheWholeFile) {
  OpenAndFollow(SampleText({{"0", "start", "0"}}));
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 1; i <= 400; ++i) {
      const std::string record =
          SampleText({{std::to_string(i), "n" + std::to_string(i % 7), "1"}});
      // Cut inside the record, so that reads meet half-written records.
      Append(log, record.substr(0, 5));
      Append(log, record.substr(5));
      if (i == 200 || i == 300 || i == 350 || i == 375)
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
      else if (i % 50 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
  });
  // The window's thread keeps taking batches while the writer writes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kPatienceMs * 2));
  writer.join();
  ASSERT_TRUE(WaitForRows(400));
  view->OnFollow();
  const std::vector<QStringList> followed = Rows();
  view->OnRedisplay();
  EXPECT_EQ(followed, Rows());
  EXPECT_EQ(followed.size(), 401u);
}

// Grouping: counts grow and groups join in place, a group reaching the minimum size appears, the
// sort by count is kept, and the selection stays on its group.
TEST_F(FollowTest, GroupCountsGrowInPlaceKeepingTheSortAndTheSelection) {
  conditions.group[KeyIndex{1}] = 1;
  conditions.minGroup = "2";
  OpenAndFollow(SampleText({{"1", "a", "1"},
                            {"2", "a", "1"},
                            {"3", "b", "1"},
                            {"4", "b", "1"},
                            {"5", "b", "1"},
                            {"6", "c", "1"}}));
  ASSERT_EQ(Headers(), (QStringList{"No", "name:", "count"}));
  const int countColumn = 2;
  view->OnColumnClick(countColumn);  // descending first
  ASSERT_EQ(Column(1), (QStringList{"b", "a"}));
  SelectRow(1);
  ASSERT_EQ(SelectedCell(1), "a");

  // a overtakes b, c reaches the minimum, d starts below it.
  Append(
      log,
      SampleText(
          {{"7", "a", "1"}, {"8", "a", "1"}, {"9", "c", "1"}, {"10", "d", "1"}, {"11", "x", "1"}}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Column(1) == QStringList{"a", "b", "c"};
      },
      kPatienceMs))
      << Column(1).join(',').toStdString();
  EXPECT_EQ(Column(2), (QStringList{"4", "3", "2"}));
  EXPECT_EQ(SelectedCell(1), "a");
  // Every record counted, d's below the minimum too.
  EXPECT_TRUE(summary.contains(QStringLiteral("10 件を集計"))) << summary.toStdString();

  // Switched off, the open record counts too: x's second record, d's second.
  Append(log, SampleText({{"12", "d", "1"}}));
  view->OnFollow();
  EXPECT_EQ(Column(1), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(Column(2), (QStringList{"4", "3", "2", "2"}));
  EXPECT_EQ(SelectedCell(1), "a");
}

// Grouping unsorted, records only for groups already shown: the counts that grew are told as
// changed cells of the count column, the list is not laid out again, and the selection stays.
TEST_F(FollowTest, CountsOfTheSameGroupsChangeInPlace) {
  conditions.group[KeyIndex{1}] = 1;
  OpenAndFollow(SampleText({{"1", "a", "1"}, {"2", "b", "1"}, {"3", "c", "1"}, {"4", "d", "1"}}));
  ASSERT_EQ(Column(1), (QStringList{"a", "b", "c", "d"}));
  SelectRow(1);
  const int countColumn = 2;
  QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
  QSignalSpy laidOut(view->model(), &QAbstractItemModel::layoutChanged);

  // The last record stays open: d's count is not told yet.
  Append(log, SampleText({{"5", "c", "1"}, {"6", "c", "1"}, {"7", "d", "1"}, {"8", "d", "1"}}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Column(2) == QStringList{"1", "1", "3", "2"};
      },
      kPatienceMs))
      << Column(2).join(',').toStdString();
  EXPECT_EQ(Column(1), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(SelectedCell(1), "b");
  EXPECT_EQ(laidOut.count(), 0);
  // The texts of the counts that moved; the bars of all, the largest count having grown.
  std::set<int> rowsTold;
  std::set<int> barsTold;
  for (const QList<QVariant>& signal : changed) {
    const auto first = signal[0].value<QModelIndex>();
    const auto last = signal[1].value<QModelIndex>();
    const auto roles = signal[2].value<QList<int>>();
    EXPECT_EQ(first.column(), countColumn);
    EXPECT_EQ(last.column(), countColumn);
    for (int row = first.row(); row <= last.row(); ++row)
      (roles.contains(Qt::DisplayRole) ? rowsTold : barsTold).insert(row);
  }
  EXPECT_EQ(rowsTold, (std::set<int>{2, 3}));
  EXPECT_EQ(barsTold, (std::set<int>{0, 1, 2, 3}));
}

// Sorted rows that are not grouped: each new row lands where the sort puts it, and the selection
// stays on its row.
TEST_F(FollowTest, NewRowsArePlacedInTheSortOrder) {
  OpenAndFollow(SampleText({{"1", "b", "1"}, {"2", "d", "1"}, {"3", "f", "1"}}));
  view->OnColumnClick(2);  // descending
  view->OnColumnClick(2);  // ascending
  ASSERT_EQ(Column(2), (QStringList{"b", "d", "f"}));
  SelectRow(1);
  Append(log, SampleText({{"4", "e", "1"}, {"5", "a", "1"}, {"6", "d", "1"}, {"7", "z", "1"}}));
  ASSERT_TRUE(WaitForRows(6));
  EXPECT_EQ(Column(2), (QStringList{"a", "b", "d", "d", "e", "f"}));
  // The earlier d stays before the later one; "No" numbers the rows as shown.
  EXPECT_EQ(Column(1), (QStringList{"5", "1", "2", "6", "4", "3"}));
  EXPECT_EQ(Column(0), (QStringList{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(SelectedCell(1), "2");
}

// At the bottom the list stays at the bottom as rows join; scrolled up, it stays where it is.
TEST_F(FollowTest, BottomOfTheListFollowsTheRowsElsewhereTheListStays) {
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 100; ++i)
    records.push_back({std::to_string(i), "n", "1"});
  OpenAndFollow(SampleText(records));
  view->show();
  QScrollBar* scroll = view->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0);
  scroll->setValue(scroll->maximum());
  Append(log,
         SampleText({{"100", "n", "1"}, {"101", "n", "1"}, {"102", "n", "1"}, {"103", "n", "1"}}));
  ASSERT_TRUE(WaitForRows(103));
  EXPECT_EQ(scroll->value(), scroll->maximum());
  EXPECT_GE(view->topRow(), 103 - scroll->pageStep() - 1);

  scroll->setValue(10);
  Append(log, SampleText({{"104", "n", "1"}, {"105", "n", "1"}}));
  ASSERT_TRUE(WaitForRows(105));
  EXPECT_EQ(scroll->value(), 10);
  EXPECT_EQ(view->topRow(), 10);
}

// A file renamed away and made again, or truncated in place: the rows so far stay, the new text
// is read from its start, and the status bar says what happened.
TEST_F(FollowTest, RotationAndTruncationAreReadFromTheStartAndSaid) {
  OpenAndFollow(SampleText({{"1", "a", "1"}}));
  Append(log, SampleText({{"2", "b", "1"}}));
  ASSERT_TRUE(WaitForRows(1));
  fs::rename(log, log + ".1");
  Append(log, SampleText({{"3", "c", "1"}, {"4", "d", "1"}}));
  // b ended with its file; c and d come from the new one.
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_TRUE(WaitForSummary(QStringLiteral("置き換えられました")));
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3"}));

  ASSERT_EQ(::truncate(log.c_str(), 0), 0);
  Append(log, SampleText({{"5", "e", "1"}}));
  ASSERT_TRUE(WaitForRows(4));
  EXPECT_TRUE(WaitForSummary(QStringLiteral("切り詰められました")));
  view->OnFollow();
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
  // What became of the file while it was followed is no news once following is off.
  EXPECT_EQ(summary, QStringLiteral("5 行  追跡を終了しました"));
}

// Copied and truncated in place (logrotate's copytruncate) between two batches: what was written
// after the last batch is in the list all the same.
TEST_F(FollowTest, CopiedAndTruncatedBetweenBatchesLosesNothing) {
  OpenAndFollow(SampleText({{"1", "a", "1"}}));
  // Record 3 starting shows record 2: the follower has read them.
  Append(log, SampleText({{"2", "b", "1"}, {"3", "c", "1"}}));
  ASSERT_TRUE(WaitForRows(2));
  // Well within the batch gap that follows the batch just shown.
  Append(log, SampleText({{"4", "d", "1"}, {"5", "e", "1"}}));
  fs::copy_file(log, log + ".1");
  ASSERT_EQ(::truncate(log.c_str(), 0), 0);
  Append(log, SampleText({{"6", "f", "1"}, {"7", "g", "1"}}));
  ASSERT_TRUE(WaitForRows(6));
  view->OnFollow();
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
}

// A compressed file cannot grow as following reads it: alone, following does not start and the
// status bar says which file and why.
TEST_F(FollowTest, CompressedFilesAreNotFollowedAndSaidSo) {
  const std::string gz =
      WriteFile("app.log.1.gz", Compressed(Compression::kGzip, SampleText({{"1", "a", "1"}})));
  const QString why = QString::fromStdString(gz) + " は gzip で圧縮されているため追跡";
  view->OpenAndRun(gz);
  ASSERT_EQ(view->table().RowCount(), 1u);
  ASSERT_TRUE(view->CanFollow());
  view->OnFollow();
  EXPECT_FALSE(view->following());
  EXPECT_TRUE(summary.startsWith("1 行  ")) << summary.toStdString();
  EXPECT_TRUE(summary.endsWith("  " + why + "できません")) << summary.toStdString();

  // Beside a plain file, following starts; the follower names the compressed one
  // (CompressedFileIsNamedAsNotFollowedAndNotReadAgain). Switched off, that is no news.
  log = WriteFile("app.log", SampleText({{"2", "b", "1"}}));
  view->OpenAndRun({gz, log});
  ASSERT_EQ(view->table().RowCount(), 2u);
  view->OnFollow();
  ASSERT_TRUE(view->following());
  EXPECT_TRUE(WaitForSummary(QString::fromStdString(gz) + " は圧縮ファイルのため"));
  Append(log, SampleText({{"3", "c", "1"}, {"4", "d", "1"}}));
  ASSERT_TRUE(WaitForRows(3));
  view->OnFollow();
  EXPECT_EQ(summary, QStringLiteral("4 行  追跡を終了しました"));
}

// A file deleted while followed: the rows so far stay and following waits, saying so; the file
// made again is read from its start, and its first record completes the deleted file's last.
TEST_F(FollowTest, DeletedFileIsWaitedForAndReadFromTheStartWhenMadeAgain) {
  OpenAndFollow(SampleText({{"1", "a", "1"}}));
  Append(log, SampleText({{"2", "b", "1"}}));
  ASSERT_TRUE(fs::remove(log));
  ASSERT_TRUE(WaitForSummary(QStringLiteral("がありません")));
  EXPECT_TRUE(view->following());
  EXPECT_EQ(Column(1), (QStringList{"1"}));

  Append(log, SampleText({{"3", "c", "1"}, {"4", "d", "1"}}));
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_TRUE(WaitForSummary(QStringLiteral("置き換えられました")));
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3"}));
  view->OnFollow();
  EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4"}));
}

// Two files followed at once, grouped and not: what is appended to each joins the list, and a
// record open at the end of one file is never ended by text appended to the other.
TEST_F(FollowTest, SeveralFilesAreFollowedAtOnce) {
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "rows");
    conditions.group[KeyIndex{1}] = grouped ? 1 : 0;
    const std::string first = WriteFile("first.log", SampleText({{"1", "a", "1"}}));
    const std::string second = WriteFile("second.log", SampleText({{"2", "b", "1"}}));
    view->OpenAndRun({first, second});
    ASSERT_TRUE(view->CanFollow());
    view->OnFollow();
    ASSERT_TRUE(view->following());

    // Each file's last record stays open: 4 in first.log, 6 in second.log. 6 then ends with the
    // start of 7, while 4 waits for text in its own file.
    Append(first, SampleText({{"3", "a", "1"}}) + "id:4,size:1;na");
    Append(second, SampleText({{"5", "b", "1"}, {"6", "c", "1"}}));
    Append(second, SampleText({{"7", "a", "1"}}));
    if (grouped) {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return Column(2) == QStringList{"2", "2", "1"};
          },
          kPatienceMs))
          << Column(2).join(',').toStdString();
      QTest::qWait(kQuietMs);
      EXPECT_EQ(Column(1), (QStringList{"a", "b", "c"}));
      EXPECT_EQ(Column(2), (QStringList{"2", "2", "1"})) << "an open record was counted early";
    } else {
      ASSERT_TRUE(WaitForRows(5));
      QTest::qWait(kQuietMs);
      EXPECT_EQ(view->table().RowCount(), 5u) << "an open record was shown early";
      QStringList ids = Column(1);
      ids.sort();
      EXPECT_EQ(ids, (QStringList{"1", "2", "3", "5", "6"}));
    }

    Append(first, "me:d\n");
    view->OnFollow();
    EXPECT_FALSE(view->following());
    if (grouped) {
      EXPECT_EQ(Column(1), (QStringList{"a", "b", "c", "d"}));
      EXPECT_EQ(Column(2), (QStringList{"3", "2", "1", "1"}));
    } else {
      QStringList ids = Column(1);
      ids.sort();
      EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    }
  }
}

// Records that begin at line starts, grouped and not: the last line's record is shown, or
// counted, as soon as its line has ended, without waiting for the next line, also when the line
// began in an earlier read; a line still being written waits.
TEST_F(FollowTest, LineRecordsAreShownWhenTheirLineEnds) {
  WriteRule({{"KEY1_BOL", "1"}, {"KEY1_LIST", "3"}});
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "rows");
    conditions.group[KeyIndex{0}] = grouped ? 1 : 0;
    OpenAndFollow("a\nb\na\n");
    const int column = grouped ? 2 : 1;
    const QStringList before = Column(column);
    Append(log, "b");
    QTest::qWait(kQuietMs);
    EXPECT_EQ(Column(column), before) << "a line still being written was shown";
    Append(log, "\n");
    const QStringList counted = grouped ? QStringList{"2", "2"} : QStringList{"a", "b", "a", "b"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Column(column) == counted; }, kPatienceMs))
        << Column(column).join(',').toStdString();
    Append(log, "c");
    view->OnFollow();
    EXPECT_FALSE(view->following());
    EXPECT_EQ(Column(1),
              grouped ? (QStringList{"a", "b", "c"}) : (QStringList{"a", "b", "a", "b", "c"}));
  }
}

// A compressed file opened beside a log: its rows, read by the pick-up, are not read again, and
// the status bar names it and says why it is not followed.
TEST_F(FollowTest, CompressedFileIsNamedAsNotFollowedAndNotReadAgain) {
  const std::string rotated =
      WriteFile("app.log.1.gz",
                Compressed(Compression::kGzip, SampleText({{"1", "a", "1"}, {"2", "b", "1"}})));
  log = WriteFile("app.log", SampleText({{"3", "c", "1"}}));
  view->OpenAndRun({rotated, log});
  ASSERT_EQ(view->table().RowCount(), 3u);
  view->OnFollow();
  ASSERT_TRUE(view->following());
  EXPECT_TRUE(
      WaitForSummary(QString::fromStdString(rotated) +
                     QStringLiteral(" は圧縮ファイルのため、読み込んだ内容のまま追跡しません")));
  Append(log, SampleText({{"4", "d", "1"}}));
  view->OnFollow();
  QStringList ids = Column(1);
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4"}));
}

// Redisplay, another open and New each end following at once and leave no thread behind; the
// command needs a file whose text was read.
TEST_F(FollowTest, NewRunsEndFollowingAndLeaveNoThread) {
  const std::size_t threadsBefore = ThreadCount();
  EXPECT_FALSE(view->CanFollow());
  const std::vector<std::pair<const char*, std::function<void()>>> ends = {
      {"redisplay", [this] { view->OnRedisplay(); }},
      {"search",
       [this] {
         prompts.conditionsDialog = [](SearchConditions&) { return true; };
         view->OnSearch();
       }},
      {"another open",
       [this] {
         view->OpenAndRun(WriteFile("other.log", SampleText({{"9", "z", "1"}})));
       }},
      {"new", [this] { view->OnInitialUpdate(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    OpenAndFollow(SampleText({{"1", "a", "1"}}));
    Append(log, SampleText({{"2", "b", "1"}}));
    end();
    EXPECT_FALSE(view->following());
    // A run that ends following says so; New starts afresh.
    if (std::string_view(name) != "new") {
      EXPECT_TRUE(summary.endsWith("  追跡を終了しました")) << summary.toStdString();
    }
    EXPECT_EQ(ThreadCountOnceDownTo(threadsBefore), threadsBefore);
    // A batch that was on its way joins nothing.
    const std::vector<QStringList> rows = Rows();
    QTest::qWait(kQuietMs / 2);
    EXPECT_EQ(Rows(), rows);
  }
  EXPECT_FALSE(view->CanFollow());
}

}  // namespace
}  // namespace skerrivel::testing
