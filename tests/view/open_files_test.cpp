// Opening several files and folders in the list view: what is read and in which order, the title,
// Redisplay, and what the status bar and the warning box say of files that could not be read and
// of files the rule could not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <QRegularExpression>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/compress.h"
#include "tests/kit/scratch_folder.h"
#include "tests/view/view_test_fixture.h"
#include "view/opened_files.h"

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;

class OpenFilesTest : public ViewTest {
 protected:
  void SetUp() override {
    WriteSampleRule();
    MakeView();
    QObject::connect(view.get(), &CKepView::runSummaryChanged,
                     [this](const QString& text) { summaries.push_back(text); });
  }

  // A log of one record per id, written into folder/name with the given modification time.
  std::string Log(const fs::path& folder, const std::string& name,
                  const std::vector<std::string>& ids, long seconds) {
    fs::create_directories(folder);
    std::string text;
    for (const std::string& id : ids)
      text += SampleText({{id, "n" + id, "1"}});
    const fs::path path = folder / name;
    EXPECT_TRUE(WriteBytes(path, text));
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(::utimes(path.c_str(), times), 0);
    return path.string();
  }

  // The ids of the rows shown, in order.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const QStringList& row : Rows())
      ids.push_back(row.at(1).toStdString());
    return ids;
  }

  QStringList summaries;
};

TEST_F(OpenFilesTest, AFolderIsReadOldestFileFirstAsOneTable) {
  const fs::path logs = folder() / "logs";
  const std::string current = Log(logs, "app.log", {"5", "6"}, 3000);
  Log(logs, "app.log.1", {"3", "4"}, 2000);
  Log(logs, "app.log.2", {"1", "2"}, 1000);
  Log(logs, ".app.log.swp", {"hidden"}, 500);
  fs::create_directory(logs / "old");
  Log(logs / "old", "app.log.9", {"nested"}, 100);

  view->OpenAndRun(logs.string());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(view->filePaths(), (std::vector<std::string>{(logs / "app.log.2").string(),
                                                         (logs / "app.log.1").string(), current}));
  // The title names the folder that was opened, not the first of its files.
  EXPECT_EQ(titles.back(),
            "Skerrivel - " + QString::fromStdString(logs.string()) + " (3 ファイル)");
  EXPECT_TRUE(prompts.warnings.empty());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^6 行  \\d+\\.\\d\\d 秒$"))
                  .match(summaries.back())
                  .hasMatch())
      << summaries.back().toStdString();
}

TEST_F(OpenFilesTest, GroupsAndCountsRunAcrossTheFiles) {
  const std::string a = Log(folder(), "a.log", {"x", "y"}, 100);
  const std::string b = Log(folder(), "b.log", {"y", "z", "y"}, 200);
  conditions.group = {1, 0, 0, 0, 0};
  view->OpenAndRun(std::vector<std::string>{b, a});
  // Rows in file order (a is older), counts over both files.
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "x", "1"}, {"2", "y", "3"}, {"3", "z", "1"}}));
  EXPECT_TRUE(summaries.back().startsWith("3 行（5 件を集計）")) << summaries.back().toStdString();
}

TEST_F(OpenFilesTest, RedisplayReadsEveryFileAgainAndKeepsTheTitle) {
  const std::string older = Log(folder(), "older.log", {"1"}, 100);
  const std::string newer = Log(folder(), "newer.log", {"2"}, 200);
  view->OpenAndRun(std::vector<std::string>{newer, older});
  ASSERT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
  const QStringList titlesBefore = titles;

  // Both files changed; the order stays as listed at the open, whatever the new times.
  Log(folder(), "older.log", {"1", "1b"}, 900);
  Log(folder(), "newer.log", {"2", "2b"}, 800);
  view->OnRedisplay();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "1b", "2", "2b"}));
  EXPECT_EQ(titles, titlesBefore);

  // A file gone since: named with its cause, the other's rows still shown.
  fs::remove(older);
  view->OnRedisplay();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"2", "2b"}));
  EXPECT_EQ(prompts.warnings,
            std::vector<QString>{QString::fromStdString(older) + " が見つかりませんでした。"});
  EXPECT_TRUE(summaries.back().endsWith("  2 ファイル中 1 ファイルを読み込めませんでした"))
      << summaries.back().toStdString();
  EXPECT_TRUE(view->CanSearchOrRedisplay());
}

TEST_F(OpenFilesTest, FilesThatFailAreNamedAndTheOthersCount) {
  const std::string good = Log(folder(), "good.log", {"1", "2"}, 100);
  const std::string missing = (folder() / "missing.log").string();
  const std::string fifo = (folder() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  view->OpenAndRun(std::vector<std::string>{good, missing, fifo});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(prompts.warnings.size(), 1u);
  // The FIFO has a time, the missing file none: the FIFO comes first.
  EXPECT_EQ(prompts.warnings[0], QString::fromStdString(fifo) +
                                     " は通常のファイルではないため開けません。\n" +
                                     QString::fromStdString(missing) + " が見つかりませんでした。");
  EXPECT_TRUE(summaries.back().startsWith("2 行  ")) << summaries.back().toStdString();
  EXPECT_TRUE(summaries.back().endsWith("  3 ファイル中 2 ファイルを読み込めませんでした"))
      << summaries.back().toStdString();
  EXPECT_TRUE(view->CanSearchOrRedisplay());
}

// A damaged file shows the rows of its text up to the damage, alone or among others; the warning
// box and the status bar name it and what is wrong.
TEST_F(OpenFilesTest, ADamagedFileShowsItsRowsAndIsNamed) {
  const auto writeAt = [](const std::string& path, const std::string& bytes, long seconds) {
    ASSERT_TRUE(WriteBytes(path, bytes));
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  };
  const std::string gzip =
      Compressed(Compression::kGzip, SampleText({{"1", "n1", "1"}, {"2", "n2", "1"}}));
  const std::string cut = (folder() / "app.log.gz").string();
  writeAt(cut, gzip.substr(0, gzip.size() - 3), 200);
  const QString cutText =
      QString::fromStdString(cut) + " は途中で切れているため、そこまでを読み込みました。";

  view->OpenAndRun(cut);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(prompts.warnings, std::vector<QString>{cutText});
  EXPECT_TRUE(summaries.back().startsWith("2 行  ")) << summaries.back().toStdString();
  EXPECT_TRUE(summaries.back().endsWith("  " + cutText)) << summaries.back().toStdString();
  EXPECT_TRUE(view->CanSearchOrRedisplay());

  // Among others, one of which cannot be read: every file named, every row read shown.
  prompts.warnings.clear();
  std::string wide = "\xFF\xFE";
  for (const char c : SampleText({{"3", "n3", "1"}}))
    wide += std::string{c, '\0'};
  const std::string utf16 = (folder() / "wide.log").string();
  writeAt(utf16, wide + "x", 300);
  const std::string good = Log(folder(), "good.log", {"4"}, 100);
  const std::string missing = (folder() / "missing.log").string();
  view->OpenAndRun(std::vector<std::string>{missing, utf16, cut, good});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"4", "1", "2", "3"}));
  const QString wideText = QString::fromStdString(utf16) +
                           " は途中から UTF-16 として正しくないため、その前までを読み込みました。";
  EXPECT_EQ(prompts.warnings,
            std::vector<QString>{cutText + "\n" + wideText + "\n" +
                                 QString::fromStdString(missing) + " が見つかりませんでした。"});
  EXPECT_TRUE(summaries.back().endsWith("  4 ファイル中 1 ファイルを読み込めませんでした  " +
                                        cutText +
                                        "ほか 1 ファイルも途中までしか読み込めませんでした。"))
      << summaries.back().toStdString();
}

// The README's walkthrough of examples/rotated, step by step: the folder holds the three logs and
// nothing else, and its rule finds 24 events, four of them denied.
TEST_F(OpenFilesTest, TheRotatedExampleReadsAsTheReadmeSays) {
  const fs::path example = folder() / "rotated";
  fs::copy(fs::path(SKERRIVEL_SOURCE_DIR) / "examples" / "rotated", example);
  fs::copy_file(fs::path(SKERRIVEL_SOURCE_DIR) / "examples" / "rotated.ini", profile().path(),
                fs::copy_options::overwrite_existing);
  // The times logrotate would have given them, as the README sets them.
  const std::vector<std::pair<std::string, long>> times = {
      {"app.log.2.gz", 1000}, {"app.log.1", 2000}, {"app.log", 3000}};
  for (const auto& [name, seconds] : times) {
    const timeval both[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes((example / name).c_str(), both), 0) << name;
  }
  view->OpenAndRun(example.string());
  std::vector<std::string> opened;
  for (const std::string& path : view->filePaths())
    opened.push_back(fs::path(path).filename().string());
  EXPECT_EQ(opened, (std::vector<std::string>{"app.log.2.gz", "app.log.1", "app.log"}));
  EXPECT_EQ(view->table().RowCount(), 24u);
  EXPECT_TRUE(prompts.warnings.empty());

  // 検索 with status= = denied.
  conditions.Value(KeyIndex{4}, ConditionSlot{0}) = "denied";
  view->OnRedisplay();
  std::vector<std::string> denied;
  for (const QStringList& row : Rows())
    denied.push_back(row.at(1).left(10).toStdString() + " " + row.at(3).toStdString());
  EXPECT_EQ(denied, (std::vector<std::string>{"2026-12-01 alice", "2026-12-01 daichi",
                                              "2026-12-02 daichi", "2026-12-03 bob"}));
}

TEST_F(OpenFilesTest, EveryFileFailingIsAFileErrorAsForOneFile) {
  const std::string missingA = (folder() / "a.log").string();
  const std::string missingB = (folder() / "b.log").string();
  view->OpenAndRun(Log(folder(), "before.log", {"1"}, 100));
  ASSERT_EQ(view->table().RowCount(), 1u);

  view->OpenAndRun(std::vector<std::string>{missingB, missingA});
  EXPECT_EQ(view->table().RowCount(), 0u);
  EXPECT_FALSE(view->CanSearchOrRedisplay());
  EXPECT_FALSE(view->CanWriteCsv());
  EXPECT_EQ(prompts.warnings,
            std::vector<QString>{QString::fromStdString(missingA) + " が見つかりませんでした。\n" +
                                 QString::fromStdString(missingB) + " が見つかりませんでした。"});
  EXPECT_EQ(summaries.back(), "2 ファイル中 2 ファイルを読み込めませんでした");

  // One file alone reads exactly as it always has.
  prompts.warnings.clear();
  view->OpenAndRun(missingA);
  const QString message = QString::fromStdString(missingA) + " が見つかりませんでした。";
  EXPECT_EQ(prompts.warnings, std::vector<QString>{message});
  EXPECT_EQ(summaries.back(), message);
}

TEST_F(OpenFilesTest, AFolderWithNothingToReadSaysSoWithoutARun) {
  view->OpenAndRun(Log(folder(), "before.log", {"1"}, 100));
  const fs::path empty = folder() / "empty";
  fs::create_directory(empty);
  Log(empty, ".hidden", {"1"}, 100);
  view->OpenAndRun(empty.string());
  const QString message =
      QString::fromStdString(empty.string()) + " には読み込めるファイルがありません。";
  EXPECT_EQ(prompts.warnings, std::vector<QString>{message});
  EXPECT_EQ(summaries.back(), message);
  EXPECT_EQ(titles.back(), "Skerrivel - " + QString::fromStdString(empty.string()));
  EXPECT_EQ(view->table().RowCount(), 0u);
  EXPECT_FALSE(view->CanSearchOrRedisplay());
}

TEST_F(OpenFilesTest, ManyFailuresListTheFirstTenAndHowManyMore) {
  std::vector<std::string> named;
  for (int i = 0; i < 13; ++i)
    named.push_back((folder() / ("gone" + std::to_string(100 + i))).string());
  named.push_back(Log(folder(), "good.log", {"1"}, 100));
  view->OpenAndRun(named);
  ASSERT_EQ(prompts.warnings.size(), 1u);
  const QStringList lines = prompts.warnings[0].split('\n');
  ASSERT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[0], QString::fromStdString(named[0]) + " が見つかりませんでした。");
  EXPECT_EQ(lines[9], QString::fromStdString(named[9]) + " が見つかりませんでした。");
  EXPECT_EQ(lines[10], "ほか 3 ファイル");
  EXPECT_TRUE(summaries.back().endsWith("14 ファイル中 13 ファイルを読み込めませんでした"));
}

TEST_F(OpenFilesTest, OpenTakesEveryChosenFileAndOpenFolderTheFolder) {
  const std::string a = Log(folder() / "logs", "a.log", {"a"}, 200);
  const std::string b = Log(folder() / "logs", "b.log", {"b"}, 100);
  prompts.filesToOpen = {QString::fromStdString(a), QString::fromStdString(b)};
  view->OnFileOpen();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b", "a"}));

  prompts.folderToOpen = QString::fromStdString((folder() / "logs").string());
  Log(folder() / "logs", "c.log", {"c"}, 300);
  view->OnFolderOpen();
  EXPECT_EQ(prompts.folderChooserCalls, 1);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b", "a", "c"}));

  // Cancelled choosers change nothing.
  prompts.filesToOpen.clear();
  prompts.folderToOpen.reset();
  view->OnFileOpen();
  view->OnFolderOpen();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(OpenFilesTest, TheStatusBarSaysWhichFileTheRuleCouldNotRead) {
  const auto writeAt = [](const fs::path& path, const std::string& bytes, long seconds) {
    ASSERT_TRUE(WriteBytes(path, bytes));
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  };
  const std::string good = Log(folder(), "good.log", {"1", "2"}, 100);
  // The records of the sample rule in UTF-16 without a byte-order mark: "id:" is never found.
  std::string utf16;
  for (const char c : SampleText({{"3", "n3", "1"}, {"4", "n4", "1"}}))
    utf16 += std::string{c, '\0'};
  const fs::path wide = folder() / "wide.log";
  writeAt(wide, utf16, 200);
  const fs::path other = folder() / "other.log";
  writeAt(other, "no records here\n", 300);
  const fs::path missing = folder() / "missing.log";

  view->OpenAndRun(std::vector<std::string>{missing.string(), other.string(), wide.string(), good});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
  // Only the missing file goes to the warning box; the others are said in the status bar, the
  // first in file order by name.
  EXPECT_EQ(prompts.warnings, std::vector<QString>{QString::fromStdString(missing.string()) +
                                                   " が見つかりませんでした。"});
  EXPECT_TRUE(summaries.back().startsWith("2 行  ")) << summaries.back().toStdString();
  EXPECT_TRUE(summaries.back().endsWith(
      "  4 ファイル中 1 ファイルを読み込めませんでした  " + QString::fromStdString(wide.string()) +
      " にはキー 1 の検索開始文字列が見つかりません。文字コードは UTF-16LE "
      "のようです。ほか 1 ファイルにも警告があります。"))
      << summaries.back().toStdString();

  // Once every file reads as the rule expects, the status bar holds the count of rows alone.
  writeAt(wide, SampleText({{"3", "n3", "1"}}), 200);
  writeAt(other, SampleText({{"4", "n4", "1"}}), 300);
  writeAt(missing, SampleText({{"5", "n5", "1"}}), 400);
  view->OnRedisplay();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^5 行  \\d+\\.\\d\\d 秒$"))
                  .match(summaries.back())
                  .hasMatch())
      << summaries.back().toStdString();
}

}  // namespace
}  // namespace skerrivel::testing
