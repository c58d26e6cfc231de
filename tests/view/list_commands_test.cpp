// What the user does with the rows: CSV output through the command, header sorting, and the
// record dialog for the topmost selected row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "engine/profile/kep_keys.h"
#include "tests/kit/file_error_check.h"
#include "tests/os/scripted_calls.h"
#include "tests/view/view_test_fixture.h"

namespace skerrivel::testing {
namespace {

// The values are picked for the sorts: the ids ascend in file order, so file order and ascending
// id order look alike, and the third key holds "9", "10" and "100", which order differently as
// text than as numbers. "apple" occurs twice, so grouping by the second key gives it a count of 2.
const std::vector<std::vector<std::string>> kFruit = {
    {"001", "apple", "10"}, {"002", "pear", "9"}, {"003", "apple", "100"}, {"004", "fig", "10"}};

// Binary mode keeps each "\r\n" as it stands on disk, so the line ends are compared too. A file
// that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ListCommandsTest : public ViewTest {
 protected:
  // A failed ASSERT here only leaves this helper; the calling test goes on.
  void OpenFruit() {
    WriteSampleRule();
    MakeView();
    view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
    ASSERT_EQ(view->table().RowCount(), kFruit.size());
  }

  // Sends a real mouse click to the header's viewport, so the header's own click handling is
  // tested along with the sort. The middle of the section is aimed at because a press near a
  // section's edge may start a column resize instead.
  void ClickHeader(int column) {
    QHeaderView* header = view->header();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
  }

  // One column of every row, top first.
  QStringList Column(int column) const {
    QStringList texts;
    for (const QStringList& row : Rows())
      texts << row[column];
    return texts;
  }

  // Adds to the selection and never clears it, so a test that wants exactly these rows calls
  // clearSelection() first. The Rows flag matters: selectedRows() only lists rows selected across
  // all their columns.
  void Select(std::initializer_list<int> rows) {
    for (const int row : rows) {
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  std::string Report() const { return (folder() / "report.csv").string(); }
};

TEST_F(ListCommandsTest, CsvOutputWritesTheRowsInTheirShownOrderAndSaysSo) {
  OpenFruit();
  // The temporary stream is closed at the end of this statement, so the old text is on disk before
  // the export starts.
  std::ofstream(Report()) << "an older, longer report that must not survive\r\n";
  ClickHeader(1);  // descending by id
  prompts.csvTarget = QString::fromStdString(Report());
  view->OnCsvOutput();
  // The leading number is the place in the shown order, not in the file: "004" is the file's last
  // record and gets 1. All five keys are written, the two without a value as "".
  EXPECT_EQ(ReadAll(Report()),
            "1,\"004\",\"fig\",\"10\",\"\",\"\"\r\n"
            "2,\"003\",\"apple\",\"100\",\"\",\"\"\r\n"
            "3,\"002\",\"pear\",\"9\",\"\",\"\"\r\n"
            "4,\"001\",\"apple\",\"10\",\"\",\"\"\r\n");
  using Box = std::pair<QString, QString>;
  EXPECT_EQ(prompts.informations, (std::vector<Box>{{"Vantreslo", "出力しました"}}));

  // The options are read at every export.
  ASSERT_TRUE(
      testing::Succeeded(profile().WriteString(kep::kRuleSection, kep::kCsvLineNumbers, "0")));
  view->OnCsvOutput();
  EXPECT_EQ(ReadAll(Report()),
            "\"004\",\"fig\",\"10\",\"\",\"\"\r\n"
            "\"003\",\"apple\",\"100\",\"\",\"\"\r\n"
            "\"002\",\"pear\",\"9\",\"\",\"\"\r\n"
            "\"001\",\"apple\",\"10\",\"\",\"\"\r\n");
}

TEST_F(ListCommandsTest, CancelledChooserWritesAndShowsNothing) {
  OpenFruit();
  view->OnCsvOutput();
  // The chooser was asked once, so the empty lists below come from the cancel and not from a
  // command that never started.
  EXPECT_EQ(prompts.csvChooserCalls, 1);
  EXPECT_TRUE(prompts.informations.empty());
  EXPECT_TRUE(prompts.warnings.empty());
}

TEST_F(ListCommandsTest, FailedCsvOutputNamesTheFileAndClaimsNothing) {
  OpenFruit();
  const std::string missingFolder = (folder() / "no-folder" / "report.csv").string();
  // The two targets fail at different stages: the first cannot be created because its folder does
  // not exist, while Linux's /dev/full opens normally and refuses the data with "no space left"
  // once it is written.
  const std::pair<std::string, QString> cases[] = {
      {missingFolder, QString::fromStdString(missingFolder) + " が見つかりませんでした。"},
      {"/dev/full", "/dev/full の書き込み中にディスクがいっぱいになりました。"},
  };
  for (const auto& [target, message] : cases) {
    SCOPED_TRACE(target);
    // Cleared for each case so that exactly one warning is expected each time. The informations
    // are left to add up, so a success message from either case would show.
    prompts.warnings.clear();
    prompts.csvTarget = QString::fromStdString(target);
    view->OnCsvOutput();
    EXPECT_EQ(prompts.warnings, std::vector<QString>{message});
    EXPECT_TRUE(prompts.informations.empty());
  }
}

TEST_F(ListCommandsTest, FailedCsvOutputLeavesTheOldReportAsItWas) {
  OpenFruit();
  const std::string old = "the old report\r\n";
  std::ofstream(Report()) << old;
  {
    // A file that can be neither replaced nor written, whoever runs the tests: immutable, as
    // chattr +i makes it. (A folder without write permission would not do: the report is then
    // written in place.)
    const ScriptedCalls calls({.immutable = {Report()}});
    prompts.csvTarget = QString::fromStdString(Report());
    view->OnCsvOutput();
    // Proves that the export really ran into the immutable file; without a refused call the checks
    // below would say nothing about a failed replacement.
    EXPECT_GT(calls.refused(), 0);
  }

  ASSERT_EQ(prompts.warnings.size(), 1u);
  // Only the path and the space after it are checked, which leaves the wording of the cause open.
  EXPECT_TRUE(prompts.warnings[0].startsWith(QString::fromStdString(Report()) + " "))
      << prompts.warnings[0].toStdString();
  EXPECT_TRUE(prompts.informations.empty());
  EXPECT_EQ(ReadAll(Report()), old);
}

TEST_F(ListCommandsTest, CancelledCsvOutputLeavesTheOldReportAndClaimsNothing) {
  // Enough rows for the report to be written in more than one piece, so that a progress report
  // comes before the end.
  constexpr int kRecords = 60000;
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < kRecords; ++i)
    records.push_back({std::to_string(i), "name" + std::to_string(i), "10"});
  WriteSampleRule();
  MakeView();
  view->OpenAndRun(WriteFile("many.log", SampleText(records)));
  ASSERT_EQ(view->table().RowCount(), static_cast<std::size_t>(kRecords));
  QStringList statuses;
  // Connected after the open, so the list holds only what the exports below report and its size
  // can be checked exactly.
  QObject::connect(view.get(), &CKepView::runSummaryChanged,
                   [&](const QString& text) { statuses << text; });
  const std::string old = "the old report\r\n";
  std::ofstream(Report()) << old;
  // Sorted because directory_iterator promises no order; two listings of the same files could
  // otherwise differ.
  const auto filesInFolder = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken after the old report is written, so that report.csv is in both listings and only an
  // extra or lost file makes them differ.
  const std::vector<std::string> filesBefore = filesInFolder();

  prompts.csvTarget = QString::fromStdString(Report());
  // Cancelling from inside the progress report makes the cancel arrive in the middle of the
  // export, with no timing or second thread needed in the test.
  view->runner().SetProgressHook([this] { view->CancelRun(); });
  view->OnCsvOutput();
  EXPECT_EQ(ReadAll(Report()), old);
  EXPECT_EQ(filesInFolder(), filesBefore) << "no half-written report is left behind";
  EXPECT_TRUE(prompts.informations.empty());
  EXPECT_TRUE(prompts.warnings.empty());
  // Said beside the count of rows, which stays in view.
  ASSERT_EQ(statuses.size(), 1);
  EXPECT_TRUE(statuses.back().startsWith("60,000 行  ")) << statuses.back().toStdString();
  EXPECT_TRUE(statuses.back().endsWith("  CSV出力をキャンセルしました"))
      << statuses.back().toStdString();
  EXPECT_FALSE(view->IsRunning());
  EXPECT_EQ(view->table().RowCount(), static_cast<std::size_t>(kRecords));
  EXPECT_TRUE(view->CanWriteCsv());

  // Not cancelled, the same export replaces the report with every row, and the cancel is no
  // longer said.
  view->runner().SetProgressHook({});
  view->OnCsvOutput();
  const std::string report = ReadAll(Report());
  EXPECT_TRUE(report.starts_with("1,\"0\",\"name0\",\"10\",\"\",\"\"\r\n"));
  // No value contains a line break and there is no heading line, so the number of '\n' is the
  // number of rows written.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), kRecords);
  EXPECT_EQ(prompts.informations.size(), 1u);
  ASSERT_EQ(statuses.size(), 2);
  EXPECT_TRUE(statuses.back().startsWith("60,000 行")) << statuses.back().toStdString();
  EXPECT_FALSE(statuses.back().contains("キャンセル")) << statuses.back().toStdString();
}

TEST_F(ListCommandsTest, HeaderClicksSortAlternatelyAndRenumber) {
  OpenFruit();
  ClickHeader(1);
  // A column's first click sorts it descending, so the first click already turns the file order
  // around.
  EXPECT_EQ(Column(1), (QStringList{"004", "003", "002", "001"}));
  EXPECT_EQ(Column(0), (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(view->header()->sortIndicatorSection(), 1);
  EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  ClickHeader(1);
  EXPECT_EQ(Column(1), (QStringList{"001", "002", "003", "004"}));
  EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
  ClickHeader(1);
  EXPECT_EQ(Column(1), (QStringList{"004", "003", "002", "001"}));

  // Another column starts its own alternation; key values compare as text.
  ClickHeader(3);
  // As text "9" comes before "100" because '9' is greater than '1', and "100" before "10" because
  // it is longer with the same start. Compared as numbers, descending order would be 100, 10, 10,
  // 9.
  EXPECT_EQ(Column(3), (QStringList{"9", "100", "10", "10"}));
  EXPECT_EQ(view->header()->sortIndicatorSection(), 3);

  // "No" is inert: order, numbers and the indicator stay.
  const std::vector<QStringList> before = Rows();
  ClickHeader(0);
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(view->header()->sortIndicatorSection(), 3);
}

TEST_F(ListCommandsTest, CountColumnSortsAsANumberAndDirectionsOutliveARedisplay) {
  WriteSampleRule();
  MakeView();
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 9; ++i)
    records.push_back({"1", "nine", "0"});
  for (int i = 0; i < 10; ++i)
    records.push_back({"1", "ten", "0"});
  records.push_back({"1", "one", "0"});
  // Grouping by the second key alone leaves three columns: the number, the key's value and the
  // count, which is therefore column 2.
  conditions.group = {0, 1, 0, 0, 0};
  view->OpenAndRun(WriteFile("counts.log", SampleText(records)));
  ClickHeader(2);
  // Nine, ten and one records were written so that the two kinds of comparison disagree: as text,
  // descending order would be "9", "10", "1".
  EXPECT_EQ(Column(2), (QStringList{"10", "9", "1"}));
  ClickHeader(2);
  EXPECT_EQ(Column(2), (QStringList{"1", "9", "10"}));

  // A new run shows file order without an indicator; the column's next click goes on from
  // where it was: descending.
  view->OnRedisplay();
  EXPECT_EQ(Column(1), (QStringList{"nine", "ten", "one"}));
  EXPECT_FALSE(view->header()->isSortIndicatorShown());
  ClickHeader(2);
  EXPECT_EQ(Column(2), (QStringList{"10", "9", "1"}));
}

TEST_F(ListCommandsTest, SelectionFollowsItsRowsThroughASort) {
  OpenFruit();
  Select({0});  // "001"
  ClickHeader(1);
  const QModelIndexList selected = view->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  // The sort is descending, so "001" goes from row 0 to the last of four rows, index 3. A
  // selection tied to the position would still be at 0.
  EXPECT_EQ(selected[0].row(), 3);
}

TEST_F(ListCommandsTest, BigTableSortsOnTheWorkerWithSelectionFollowing) {
  WriteSampleRule();
  MakeView();
  // Enough rows for the sort to run on the worker thread.
  std::vector<std::vector<std::string>> records;
  // 7919 shares no factor with 250,000, so the products modulo 250,000 hit every id from 0 to
  // 249,999 exactly once, in scrambled order: 0, 7919, 15838 and so on. The largest product,
  // 1,979,742,081, still fits a 32-bit int.
  for (int i = 0; i < 250'000; ++i) {
    char id[8];
    // Padding to six digits makes text order the same as number order, so the ends of the sorted
    // table are known. Six digits and the terminator take seven of the eight bytes.
    std::snprintf(id, sizeof id, "%06d", (i * 7919) % 250'000);
    records.push_back({id, "x", "0"});
  }
  view->OpenAndRun(WriteFile("big.log", SampleText(records)));
  ASSERT_EQ(view->table().RowCount(), records.size());
  Select({0});  // the row of "000000"
  ClickHeader(1);
  // The cells are read straight after the click with no waiting, so the click must not return
  // before the worker's sort is finished and shown.
  EXPECT_EQ(view->table().Cell(0, 1), "249999");
  EXPECT_EQ(view->table().Cell(249'999, 1), "000000");
  EXPECT_EQ(view->table().Cell(249'999, 0), "250000");
  const QModelIndexList selected = view->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 249'999);
  EXPECT_FALSE(view->runner().IsRunning());
}

TEST_F(ListCommandsTest, CancelledSortKeepsTheOrderAndTheDirection) {
  WriteSampleRule();
  MakeView();
  // Enough rows for the sort to run on the worker behind the progress dialog.
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 250'000; ++i)
    records.push_back({std::to_string((i * 7919) % 250'000), "x", "0"});
  view->OpenAndRun(WriteFile("big.log", SampleText(records)));
  ASSERT_EQ(view->table().RowCount(), records.size());
  QStringList statuses;
  QObject::connect(view.get(), &CKepView::runSummaryChanged,
                   [&](const QString& text) { statuses << text; });
  // The first five ids tell the orders apart: in file order they start 0, 7919, 15838, while a
  // descending text sort starts with "99999".
  const auto firstIds = [this] {
    std::vector<std::string> ids;
    for (std::size_t row = 0; row < 5; ++row)
      ids.push_back(view->table().Cell(row, 1));
    return ids;
  };
  const std::vector<std::string> before = firstIds();

  view->runner().SetProgressHook([this] { view->CancelRun(); });
  ClickHeader(1);
  view->runner().SetProgressHook({});
  EXPECT_EQ(firstIds(), before);
  EXPECT_EQ(view->table().itemData(0), ItemData{0});
  ASSERT_EQ(statuses.size(), 1);
  EXPECT_TRUE(statuses.back().startsWith("250,000 行  ")) << statuses.back().toStdString();
  EXPECT_TRUE(statuses.back().endsWith("  並べ替えをキャンセルしました"))
      << statuses.back().toStdString();
  EXPECT_FALSE(view->header()->isSortIndicatorShown());
  // The stored direction is that of the last sort that was completed. A cancelled click that
  // changed it would make the next click sort ascending.
  EXPECT_EQ(directions.Get(1), SortDirection::kAscending) << "the click did not count";

  // The next click sorts as the cancelled one would have: descending; the cancel is no longer
  // said.
  ClickHeader(1);
  // These ids are not padded, so the text order differs from the number order: six-digit ids start
  // with 1 or 2, which puts "99999" on top and "0" at the bottom.
  EXPECT_EQ(view->table().Cell(0, 1), "99999");
  EXPECT_EQ(view->table().Cell(249'999, 1), "0");
  EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  ASSERT_EQ(statuses.size(), 2);
  EXPECT_TRUE(statuses.back().startsWith("250,000 行")) << statuses.back().toStdString();
  EXPECT_FALSE(statuses.back().contains("キャンセル")) << statuses.back().toStdString();
}

// The arrow shows what the rows are sorted by: while a sort runs behind its progress dialog,
// still the column they were sorted by before; once done, the new one; cancelled, the old one.
TEST_F(ListCommandsTest, SortArrowMovesOnceTheRowsAreInTheirNewOrder) {
  WriteSampleRule();
  MakeView();
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 250'000; ++i)
    records.push_back({std::to_string((i * 7919) % 250'000), "x", std::to_string(i % 7)});
  view->OpenAndRun(WriteFile("big.log", SampleText(records)));
  ASSERT_EQ(view->table().RowCount(), records.size());
  // This sort runs to its end without a hook and gives the arrow a known starting column for the
  // loop.
  ClickHeader(3);
  ASSERT_TRUE(view->header()->isSortIndicatorShown());
  ASSERT_EQ(view->header()->sortIndicatorSection(), 3);

  // The order of the cases matters: the completed sort moves the arrow from column 3 to 1, and the
  // cancelled one then clicks column 2 and must leave it at 1. In both passes the clicked column
  // differs from the one before, so a wrong move is visible.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "done");
    const int before = view->header()->sortIndicatorSection();
    const int clicked = cancel ? 2 : 1;
    std::vector<int> arrowWhileSorting;
    // The hook refers to locals of this pass, so it is removed before the pass ends. It notes the
    // arrow first and cancels afterwards, so even a cancelled sort leaves at least one
    // observation.
    view->runner().SetProgressHook([&] {
      arrowWhileSorting.push_back(view->header()->sortIndicatorSection());
      if (cancel)
        view->CancelRun();
    });
    ClickHeader(clicked);
    view->runner().SetProgressHook({});
    // With no progress report at all, the comparison below would match two empty lists and pass
    // without testing anything.
    ASSERT_FALSE(arrowWhileSorting.empty());
    EXPECT_EQ(arrowWhileSorting, std::vector<int>(arrowWhileSorting.size(), before))
        << "the arrow moved before the sort was done";
    EXPECT_TRUE(view->header()->isSortIndicatorShown());
    EXPECT_EQ(view->header()->sortIndicatorSection(), cancel ? before : clicked);
  }
}

TEST_F(ListCommandsTest, CtrlASelectsEveryRowAndCopyGivesThemTabSeparated) {
  OpenFruit();
  view->show();
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 4);

  view->selectionModel()->clearSelection();
  // Selected bottom row first, yet the copied text has the upper row first: the order is that of
  // the table, not of the selecting.
  Select({2, 0});
  QApplication::clipboard()->setText("untouched");
  view->OnCopyRows();
  // Every row ends with a line break, the last one too, and only the shown columns are copied: the
  // number and three keys, not the five keys of the CSV output.
  EXPECT_EQ(QApplication::clipboard()->text(), "1\t001\tapple\t10\n3\t003\tapple\t100\n");

  // Nothing selected: the clipboard stays as it was.
  view->selectionModel()->clearSelection();
  QApplication::clipboard()->setText("untouched");
  view->OnCopyRows();
  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
}

TEST_F(ListCommandsTest, RecordDialogShowsTheTopmostSelectedRow) {
  OpenFruit();
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  view->OnOpenItem();
  EXPECT_TRUE(prompts.recordsShown.empty()) << "no row selected, no dialog";

  // Row 1, the record "002", is the topmost of the two although it is selected last.
  Select({3, 1});
  QTest::keyClick(view.get(), Qt::Key_Return);
  // A double click on another row still shows the topmost selected one.
  const QRect third = view->visualRect(view->model()->index(2, 1));
  // Ctrl keeps rows 1 and 3 selected; a plain click would leave the clicked row as the only
  // selected one, and "003" would rightly be shown.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
  using Texts = std::array<std::string, kKeyCount>;
  // At least two dialogs are needed for front() to be the one opened by Return and back() the one
  // opened by the double click.
  ASSERT_GE(prompts.recordsShown.size(), 2u);
  EXPECT_EQ(prompts.recordsShown.front(), (Texts{"002", "pear", "9", "", ""}));
  EXPECT_EQ(prompts.recordsShown.back(), (Texts{"002", "pear", "9", "", ""}));
}

TEST_F(ListCommandsTest, RecordDialogBoxesFollowTheValueColumns) {
  WriteSampleRule();
  MakeView();
  using Texts = std::array<std::string, kKeyCount>;
  // The boxes are filled from the value columns from left to right, so the count takes the box
  // after the last grouped key. Grouped by the second key, the first row is "apple" with 2
  // records; grouped by all three keys, every record is its own group and the 1 lands in the
  // fourth box.
  const std::pair<KeyArray<int>, Texts> cases[] = {
      {{0, 1, 0, 0, 0}, Texts{"apple", "2", "", "", ""}},
      {{1, 1, 1, 0, 0}, Texts{"001", "apple", "10", "1", ""}},
  };
  for (const auto& [group, texts] : cases) {
    conditions.group = group;
    view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
    // Select() only adds rows, so anything still selected from the case before is dropped first.
    view->selectionModel()->clearSelection();
    Select({0});
    view->OnOpenItem();
    // The shown records add up over the cases, so the last one belongs to this case.
    EXPECT_EQ(prompts.recordsShown.back(), texts);
  }
}

}  // namespace
}  // namespace skerrivel::testing
