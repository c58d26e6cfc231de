// The list view: column widths from and back to COL, divider drags, and what a pick-up leaves
// behind for every way a file can turn out.
#include "view/kep_view.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <QApplication>
#include <QHeaderView>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>

#include "engine/profile/kep_keys.h"
#include "tests/kit/file_error_check.h"
#include "tests/kit/scan.h"
#include "tests/view/view_test_fixture.h"
#include "view/row_delegate.h"

namespace skerrivel::testing {
namespace {

using KepViewTest = ViewTest;

// Width slots are indexed by WidthSlot only: a key index or a column position must be converted
// by name, since the two give different slots once a key is left out.
template <typename Index>
concept IndexesWidthSlots = requires(ColumnWidths widths, Index i) {
  widths.slot[i];
};
static_assert(IndexesWidthSlots<WidthSlot>);
static_assert(!IndexesWidthSlots<int>);
static_assert(!IndexesWidthSlots<KeyIndex>);

// A key column starts at its key's slot whatever its position; a drag stores by position.
TEST(StartingWidth, KeyColumnsFromTheirKeysSlotsDragsByPosition) {
  ColumnWidths widths;
  widths.slot = {250, 110, 120, 130, 140, 150, 160};
  SearchConditions conditions;
  conditions.group[KeyIndex{1}] = 1;
  const TableColumns columns(testing::MakeRule({{"k1", ""}, {"k2", ""}}), conditions, CodePage());
  ASSERT_EQ(columns.ColumnCount(), 3);
  EXPECT_EQ(StartingWidth(columns.column(0), widths), kNumberColumnWidth);
  EXPECT_EQ(StartingWidth(columns.column(1), widths), 110);  // key 2 keeps slot 1 at position 1
  EXPECT_EQ(StartingWidth(columns.column(2), widths), kCountColumnWidth);

  // Key 2 dragged at position 1 lands in key 1's slot; "No" is never stored.
  widths.StoreDraggedWidth(1, 300);
  widths.StoreDraggedWidth(0, 999);
  EXPECT_EQ(widths.slot[WidthSlot{0}], 300);
  EXPECT_EQ(widths.slot[WidthSlot{1}], 110);
}

const std::vector<std::vector<std::string>> kFruit = {
    {"001", "apple", "10"}, {"002", "pear", "20"}, {"003", "apple", "30"}};

std::string ColumnSlot(const ProfileFile& profile, int slot) {
  return profile.ReadString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{slot}), "<absent>",
                            100);
}

// A divider drag on the header as the user does it: button down, the section resized, button up.
void DragDivider(CKepView& view, int column, int width) {
  QWidget* header = view.header()->viewport();
  const QPoint divider(
      view.header()->sectionViewportPosition(column) + view.header()->sectionSize(column) - 1,
      header->height() / 2);
  QTest::mousePress(header, Qt::LeftButton, {}, divider);
  view.header()->resizeSection(column, width);
  QTest::mouseRelease(header, Qt::LeftButton, {}, divider);
}

TEST_F(KepViewTest, StartingWidthsComeFromColSlotsAndFixedOnes) {
  WriteSampleRule();
  ASSERT_TRUE(testing::Succeeded(profile().WriteString(kep::kColumnSection, "0", "250")));
  ASSERT_TRUE(testing::Succeeded(profile().WriteString(kep::kColumnSection, "2", "wide")));
  MakeView();
  EXPECT_EQ(ColumnWidthsShown(), (std::vector<int>{35, 250, 100, 0}));
  conditions.group = {0, 1, 0, 0, 0};
  view->BuildColumns();
  EXPECT_EQ(ColumnWidthsShown(), (std::vector<int>{35, 100, 50}));
}

TEST_F(KepViewTest, DraggedWidthGoesToTheSlotOfTheColumnsPositionAndToColAtTheEnd) {
  WriteSampleRule();
  MakeView();
  DragDivider(*view, 2, 160);  // key 2's column, grouping off
  DragDivider(*view, 0, 80);   // "No" is never remembered
  EXPECT_EQ(view->columnWidths().slot.items,
            (std::array<int, 7>{100, 160, 100, 100, 100, 100, 100}));

  // Grouped on key 3 alone, its column stands at position 1: the drag lands in key 1's slot.
  conditions.group = {0, 0, 1, 0, 0};
  view->BuildColumns();
  DragDivider(*view, 1, 200);
  EXPECT_EQ(view->columnWidths().slot.items,
            (std::array<int, 7>{200, 160, 100, 100, 100, 100, 100}));

  // The next set-up gives the slots back to the keys, and the fixed columns their widths.
  conditions.group = {};
  view->BuildColumns();
  EXPECT_EQ(ColumnWidthsShown(), (std::vector<int>{35, 200, 160, 100}));
  EXPECT_EQ(ColumnSlot(profile(), 0), "<absent>") << "widths reach kep.ini only at the end";

  view.reset();
  const std::string expected[] = {"200", "160", "100", "100", "100", "100", "100"};
  for (int slot = 0; slot < 7; ++slot)
    EXPECT_EQ(ColumnSlot(profile(), slot), expected[slot]) << slot;
}

TEST_F(KepViewTest, WidthsSetByTheProgramAreNotTakenForDrags) {
  WriteSampleRule();
  ASSERT_TRUE(testing::Succeeded(profile().WriteString(kep::kColumnSection, "0", "250")));
  MakeView();
  view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  conditions.group = {0, 1, 0, 0, 0};
  view->RunPickUp();
  // A click on the header (no drag) between the runs commits nothing either.
  QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(view->columnWidths().slot.items,
            (std::array<int, 7>{250, 100, 100, 100, 100, 100, 100}));
}

struct RunCase {
  const char* name;
  std::optional<std::string> content;  // nullopt: the file does not exist
  bool textLoaded;
  int rows;
  QString warning;  // "%1" stands for the path
};

TEST_F(KepViewTest, WhatARunLeavesForEachKindOfFile) {
  const RunCase cases[] = {
      {"rows", SampleText(kFruit), true, 3, {}},
      {"empty file", "", false, 0, {}},
      {"first byte zero", std::string("\0", 1) + SampleText(kFruit), false, 3, {}},
      {"no record", "nothing to pick up\n", true, 0, {}},
      {"missing file", std::nullopt, false, 0, "%1 が見つかりませんでした。"},
  };
  WriteSampleRule();
  MakeView();
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous file's rows must be gone whatever this one gives.
    view->OpenAndRun(WriteFile("before.log", SampleText(kFruit)));
    ASSERT_EQ(view->table().RowCount(), 3u);
    prompts.warnings.clear();
    const std::string path =
        c.content ? WriteFile("case.log", *c.content) : (folder() / "no-such-file.log").string();
    view->OpenAndRun(path);
    EXPECT_EQ(view->textLoaded(), c.textLoaded);
    EXPECT_EQ(view->CanSearchOrRedisplay(), c.textLoaded);
    EXPECT_EQ(view->table().RowCount(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ(view->CanWriteCsv(), c.rows > 0);
    EXPECT_EQ(view->filePath(), path);
    EXPECT_EQ(titles.back(), "Skerrivel - " + QString::fromStdString(path));
    if (c.warning.isEmpty())
      EXPECT_TRUE(prompts.warnings.empty());
    else
      EXPECT_EQ(prompts.warnings,
                std::vector<QString>{c.warning.arg(QString::fromStdString(path))});
    EXPECT_EQ(Headers(), (QStringList{"No", "id:", "name:", "size:"}));
  }
}

TEST_F(KepViewTest, WhatIsNotAFileIsRefusedWithAMessageAndNothingWaits) {
  WriteSampleRule();
  MakeView();
  // A FIFO without a writer would block a plain open, and one that is read would never end.
  const std::string fifo = (folder() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A folder is no refusal: it opens the files in it (open_files_test).
  const std::pair<std::string, QString> cases[] = {
      {fifo, " は通常のファイルではないため開けません。"},
      {"/dev/zero", " は通常のファイルではないため開けません。"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    view->OpenAndRun(WriteFile("before.log", SampleText(kFruit)));
    prompts.warnings.clear();
    view->OpenAndRun(path);
    EXPECT_EQ(prompts.warnings, std::vector<QString>{QString::fromStdString(path) + message});
    EXPECT_FALSE(view->textLoaded());
    EXPECT_EQ(view->table().RowCount(), 0u);
    EXPECT_FALSE(view->IsRunning());
  }
}

TEST_F(KepViewTest, CancelledRunLeavesNoRowsSaysSoAndRedisplayRunsItAgain) {
  WriteSampleRule();
  MakeView();
  QStringList statuses;
  view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  ASSERT_EQ(view->table().RowCount(), 3u);
  QObject::connect(view.get(), &CKepView::runSummaryChanged,
                   [&](const QString& text) { statuses << text; });

  // Cancelled at the first progress report, after the first piece of text was scanned.
  view->runner().SetProgressHook([this] { view->CancelRun(); });
  view->OnRedisplay();
  EXPECT_EQ(view->table().RowCount(), 0u);
  EXPECT_EQ(view->model()->rowCount(), 0);
  EXPECT_EQ(statuses, QStringList{"読み込みをキャンセルしました"});
  EXPECT_TRUE(prompts.warnings.empty());
  EXPECT_FALSE(view->IsRunning());
  EXPECT_TRUE(view->CanSearchOrRedisplay());
  EXPECT_FALSE(view->CanWriteCsv());

  view->runner().SetProgressHook({});
  view->OnRedisplay();
  EXPECT_EQ(view->table().RowCount(), 3u);
  EXPECT_TRUE(view->CanWriteCsv());
  ASSERT_EQ(statuses.size(), 2);
  EXPECT_TRUE(statuses[1].startsWith("3 行")) << statuses[1].toStdString();
}

TEST_F(KepViewTest, MissingRuleAsksForTheRuleAndCancelKeepsEverything) {
  WriteRule({{"START", "x"}});  // no KEY1: START alone is no rule
  MakeView();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルールが設定されていません"});
  EXPECT_EQ(prompts.ruleDialogCalls, 1);
  EXPECT_TRUE(view->filePath().empty());
  EXPECT_EQ(titles, QStringList{"Skerrivel"});
  EXPECT_EQ(view->table().RowCount(), 0u);

  // OK goes on without looking at the settings again: still no KEY1, so the rule picks nothing.
  prompts.ruleDialog = [](ProfileFile&) { return true; };
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.ruleDialogCalls, 2);
  EXPECT_EQ(view->filePath(), path);

  // What the dialog wrote is what the run uses, and once KEY1 is set no question comes again.
  prompts.ruleDialog = [](ProfileFile& profile) {
    return !profile.WriteString(kep::kRuleSection, "KEY1", "name:") &&
           !profile.WriteString(kep::kRuleSection, "KEY1_LIST", "3");
  };
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.ruleDialogCalls, 3);
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "apple"}, {"2", "pear"}, {"3", "apple"}}));
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.ruleDialogCalls, 3);
}

// kep.ini that is no settings file (a FIFO, a device, a log put in its place) is named when a
// file is opened, instead of being taken for a file without a rule; nothing is read or asked.
TEST_F(KepViewTest, SettingsFileThatIsNoSettingsFileIsNamedWhenOpening) {
  const std::filesystem::path large = folder() / "large.log";
  WriteFile("large.log", "[RULE]\nKEY1=id:\n");
  std::filesystem::resize_file(large, kMaxProfileBytes + 1);
  const std::string ini = profile().path().string();
  std::filesystem::create_directories(profile().path().parent_path());
  const struct {
    const char* what;
    std::function<void()> make;
    QString message;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); },
       " は通常のファイルではないため開けません。"},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", ini); },
       " は通常のファイルではないため開けません。"},
      {"link to a large log", [&] { std::filesystem::create_symlink(large, ini); },
       " は設定ファイルとしては大きすぎるため読み込めません。"},
  };
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(ini);
    c.make();
    prompts = StubPrompts{};
    MakeView();
    view->OpenAndRun(path);
    EXPECT_EQ(prompts.warnings, std::vector<QString>{QString::fromStdString(ini) + c.message});
    EXPECT_EQ(prompts.ruleDialogCalls, 0);
    EXPECT_TRUE(view->filePath().empty());
    EXPECT_EQ(view->table().RowCount(), 0u);
  }
}

// The status bar's account of a run: every record counted into groups, those under the minimum
// group size too, and that a search condition holds rows back.
TEST_F(KepViewTest, RunSummaryCountsEveryRecordAndSaysWhenAConditionFilters) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText({{"1", "apple", "1"},
                                                              {"2", "pear", "1"},
                                                              {"3", "apple", "1"},
                                                              {"4", "fig", "1"},
                                                              {"5", "apple", "1"}}));
  const struct {
    const char* what;
    std::function<void(SearchConditions&)> set;
    QString head;  // the summary's start
    bool filtered;
  } cases[] = {
      {"rows", [](SearchConditions&) {}, "5 行  ", false},
      {"groups", [](SearchConditions& c) { c.group[KeyIndex{1}] = 1; }, "3 行（5 件を集計）  ",
       false},
      {"groups under the minimum",
       [](SearchConditions& c) {
         c.group[KeyIndex{1}] = 1;
         c.minGroup = "2";
       },
       "1 行（5 件を集計）  ", true},
      {"a value wanted",
       [](SearchConditions& c) { c.Value(KeyIndex{1}, ConditionSlot{0}) = "apple"; }, "3 行  ",
       true},
      {"a value not wanted",
       [](SearchConditions& c) {
         c.Value(KeyIndex{1}, ConditionSlot{0}) = "apple";
         c.notEqual[KeyIndex{1}] = 1;
       },
       "2 行  ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    conditions = SearchConditions{};
    c.set(conditions);
    MakeView();
    QString summary;
    QObject::connect(view.get(), &CKepView::runSummaryChanged,
                     [&](const QString& text) { summary = text; });
    view->OpenAndRun(path);
    EXPECT_TRUE(summary.startsWith(c.head)) << summary.toStdString();
    EXPECT_EQ(summary.contains("検索条件で絞り込み中"), c.filtered) << summary.toStdString();
  }
}

TEST_F(KepViewTest, KeyOneAloneIsARuleWhetherOrNotStartIsThere) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rule;
    bool asks;
  } cases[] = {
      {"KEY1 without START", {{"KEY1", "id:"}, {"KEY1_", ","}}, false},
      {"KEY1 with a hand-written START", {{"START", "x"}, {"KEY1", "id:"}, {"KEY1_", ","}}, false},
      {"empty KEY1", {{"START", "x"}, {"KEY1", ""}}, true},
      {"nothing", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(profile().path());
    WriteRule(c.rule);
    prompts = StubPrompts{};
    MakeView();
    view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
    EXPECT_EQ(prompts.ruleDialogCalls, c.asks ? 1 : 0);
    EXPECT_EQ(prompts.warnings.empty(), !c.asks);
    EXPECT_EQ(view->table().RowCount(), c.asks ? 0u : 3u);
  }
}

TEST_F(KepViewTest, NumberColumnIsAsWideAsTheLastRowNumberNeeds) {
  const QFontMetrics metrics(QApplication::font());
  int previous = 0;
  for (std::uint64_t rows = 1; rows <= 10'000'000; rows *= 10) {
    for (const std::uint64_t n : {rows, rows * 9 + (rows - 1)}) {  // 1, 9; 10, 99; ... 99,999,999
      SCOPED_TRACE(n);
      const int width = NumberColumnWidth(n, metrics, kNumberColumnWidth);
      EXPECT_GE(width, kNumberColumnWidth);
      // Every number up to n shows whole after the text's inset of 4 pixels.
      const QString widest = QString(static_cast<qsizetype>(std::to_string(n).size()), '8');
      EXPECT_GE(width, 4 + metrics.horizontalAdvance(widest) + 1);
      EXPECT_GE(width, 4 + metrics.horizontalAdvance(QString::number(n)) + 1);
      EXPECT_GE(width, previous);
      previous = width;
    }
  }
  // A few rows keep the starting width.
  EXPECT_EQ(NumberColumnWidth(3, metrics, kNumberColumnWidth), kNumberColumnWidth);
  EXPECT_GT(NumberColumnWidth(10'000'000, metrics, kNumberColumnWidth), kNumberColumnWidth);

  // The list applies it after each run and goes back to the starting width for a small file.
  WriteSampleRule();
  MakeView();
  std::vector<std::vector<std::string>> many(100'000, {"1", "a", "2"});
  view->OpenAndRun(WriteFile("many.log", SampleText(many)));
  EXPECT_EQ(view->columnWidth(0), NumberColumnWidth(100'000, view->fontMetrics(), 35));
  EXPECT_GT(view->columnWidth(0), 4 + view->fontMetrics().horizontalAdvance("100000"));
  view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  EXPECT_EQ(view->columnWidth(0), 35);
}

TEST_F(KepViewTest, RedisplayReadsTheFileAgainAndKeepsTheTitle) {
  WriteSampleRule();
  MakeView();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  view->OpenAndRun(path);
  const QStringList titlesBefore = titles;
  WriteFile("fruit.log", SampleText({{"009", "kiwi", "5"}}));
  view->OnRedisplay();
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "009", "kiwi", "5"}}));
  EXPECT_EQ(titles, titlesBefore);

  // Once the file is gone the run says so and leaves the list empty; the path stays.
  std::filesystem::remove(path);
  view->OnRedisplay();
  EXPECT_EQ(prompts.warnings.size(), 1u);
  EXPECT_EQ(view->table().RowCount(), 0u);
  EXPECT_EQ(view->filePath(), path);
  EXPECT_FALSE(view->CanSearchOrRedisplay());
}

TEST_F(KepViewTest, SearchHandsOverTheKeyNamesAndOkRunsAgain) {
  WriteRule(
      {{"START", "x"}, {"KEY1", "id:"}, {"KEY1_", ","}, {"KEY2", "name~is:"}, {"KEY2_LIST", "3"}});
  MakeView();
  const std::string path = WriteFile("names.log", "id:1,name is:apple\nid:2,name is:pear\n");
  view->OpenAndRun(path);
  // Cancel: nothing runs, so a changed file does not show.
  WriteFile("names.log", "id:1,name is:apple\n");
  view->OnSearch();
  ASSERT_EQ(prompts.conditionsKeyNames.size(), 1u);
  EXPECT_EQ(prompts.conditionsKeyNames[0],
            (std::array<std::string, kKeyCount>{"id:", "name is:", "", "", ""}));
  EXPECT_EQ(view->table().RowCount(), 2u);

  prompts.conditionsDialog = [](SearchConditions& edited) {
    edited.group[KeyIndex{1}] = 1;
    return true;
  };
  view->OnSearch();
  EXPECT_EQ(Headers(), (QStringList{"No", "name is:", "count"}));
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "apple", "1"}}));
}

}  // namespace
}  // namespace skerrivel::testing
