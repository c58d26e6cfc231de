// The list view: column widths from and back to COL, divider drags, and what a pick-up leaves
// behind for every way a file can turn out.
#include "view/kep_view.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QHeaderView>
#include <QtTest/QTest>

#include "settings/kep_keys.h"
#include "tests/view/view_test_fixture.h"

namespace skerrivel::testing {
namespace {

using KepViewTest = ViewTest;

const std::vector<std::vector<std::string>> kFruit = {
    {"001", "apple", "10"}, {"002", "pear", "20"}, {"003", "apple", "30"}};

std::string ColumnSlot(const ProfileFile& profile, int slot) {
  return profile.ReadString(kep::kColumnSection, kep::ColumnWidthKey(slot), "<absent>", 100);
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
  ASSERT_TRUE(profile().WriteString(kep::kColumnSection, "0", "250"));
  ASSERT_TRUE(profile().WriteString(kep::kColumnSection, "2", "wide"));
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
  EXPECT_EQ(view->columnWidths().slot, (std::array<int, 7>{100, 160, 100, 100, 100, 100, 100}));

  // Grouped on key 3 alone, its column stands at position 1: the drag lands in key 1's slot.
  conditions.group = {0, 0, 1, 0, 0};
  view->BuildColumns();
  DragDivider(*view, 1, 200);
  EXPECT_EQ(view->columnWidths().slot, (std::array<int, 7>{200, 160, 100, 100, 100, 100, 100}));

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
  ASSERT_TRUE(profile().WriteString(kep::kColumnSection, "0", "250"));
  MakeView();
  view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  conditions.group = {0, 1, 0, 0, 0};
  view->RunPickUp();
  // A click on the header (no drag) between the runs commits nothing either.
  QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(view->columnWidths().slot, (std::array<int, 7>{250, 100, 100, 100, 100, 100, 100}));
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
  const std::pair<std::string, QString> cases[] = {
      {folder().string(), " へのアクセスは拒否されました。"},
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
  QObject::connect(view.get(), &CKepView::statusMessage,
                   [&](const QString& text) { statuses << text; });
  view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  ASSERT_EQ(view->table().RowCount(), 3u);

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
  EXPECT_EQ(statuses.size(), 1);
}

TEST_F(KepViewTest, MissingRuleAsksForTheRuleAndCancelKeepsEverything) {
  WriteRule({{"KEY1", "id:"}, {"KEY1_", ","}});  // KEY1 but no START
  MakeView();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルールが設定されていません"});
  EXPECT_EQ(prompts.ruleDialogCalls, 1);
  EXPECT_TRUE(view->filePath().empty());
  EXPECT_EQ(titles, QStringList{"Skerrivel"});
  EXPECT_EQ(view->table().RowCount(), 0u);

  // OK goes on without looking at the settings again: still no START, and the file opens.
  prompts.ruleDialog = [](ProfileFile&) { return true; };
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.ruleDialogCalls, 2);
  EXPECT_EQ(view->filePath(), path);
  EXPECT_EQ(view->table().RowCount(), 3u);

  // What the dialog wrote is what the run uses.
  prompts.ruleDialog = [](ProfileFile& profile) {
    return profile.WriteString(kep::kRuleSection, kep::kStart, "x") &&
           profile.WriteString(kep::kRuleSection, "KEY1", "name:") &&
           profile.WriteString(kep::kRuleSection, "KEY1_LIST", "3");
  };
  view->OpenAndRun(path);
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "apple"}, {"2", "pear"}, {"3", "apple"}}));
  view->OpenAndRun(path);
  EXPECT_EQ(prompts.ruleDialogCalls, 3) << "with START and KEY1 set the file opens at once";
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
    edited.group[1] = 1;
    return true;
  };
  view->OnSearch();
  EXPECT_EQ(Headers(), (QStringList{"No", "name is:", "count"}));
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "apple", "1"}}));
}

}  // namespace
}  // namespace skerrivel::testing
