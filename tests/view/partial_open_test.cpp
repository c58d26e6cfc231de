// Partial and merged reports opened with ファイル > 開く: their groups and counts shown as a
// grouped run shows them, by the partials' own rule, so that sorting, the minimum group size and
// CSV output work on them; a damaged one, or partials opened with logs, are refused with a warning.
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/partial/partial_writer.h"
#include "engine/table/table_filler.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"
#include "tests/view/view_test_fixture.h"
#include "view/chart_panel.h"
#include "view/result_model.h"

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class PartialOpenTest : public ViewTest {
 protected:
  void SetUp() override {
    // The window's own rule is another: the partials' rule titles the columns.
    WriteSampleRule();
    MakeView();
    making_.codePage = CodePage(CodePageId::kUtf8);
    making_.rule = MakeRule({{"user=", " "}, {"act=", "\n"}});
    making_.conditions.group[KeyIndex{0}] = 1;
  }

  // A partial of the users counted in this order, under folder/name.
  std::string Partial(const std::string& name, const std::vector<std::string>& users,
                      std::vector<PartialSource> sources = {{"web1", {}, {}}}) const {
    ResultTable table = TableFor(making_);
    for (const std::string& user : users)
      TableFiller(table).CountIntoGroup(MakeValues({user}));
    const fs::path path = folder() / name;
    EXPECT_TRUE(WriteBytes(path, PartialReportText(making_, sources, table)));
    return path.string();
  }

  void Open(const std::vector<std::string>& paths) {
    prompts.filesToOpen.clear();
    for (const std::string& path : paths)
      prompts.filesToOpen << QString::fromStdString(path);
    view->OnFileOpen();
  }

  PartialMaking making_;
};

TEST_F(PartialOpenTest, TheGroupsShowAsAGroupedRunWouldAndTheListCommandsWork) {
  const std::string first = Partial("web1.partial", {"bob", "ann", "bob", "cy"});
  const std::string second = Partial("web2.partial", {"dee", "ann", "ann", "ann"});
  Open({first, second});
  EXPECT_EQ(Headers(), (QStringList{"No", "user=", "count"}));
  EXPECT_EQ(Rows(),
            (std::vector<QStringList>{
                {"1", "bob", "2"}, {"2", "ann", "4"}, {"3", "cy", "1"}, {"4", "dee", "1"}}));
  EXPECT_TRUE(prompts.warnings.empty());
  EXPECT_EQ(prompts.ruleDialogCalls, 0);
  EXPECT_TRUE(view->CanSearchOrRedisplay());
  EXPECT_FALSE(view->CanFollow());

  view->OnColumnClick(2);  // the count, descending first
  EXPECT_EQ(Rows().front(), (QStringList{"1", "ann", "4"}));
  const std::string report = (folder() / "report.csv").string();
  prompts.csvTarget = QString::fromStdString(report);
  view->OnCsvOutput();
  EXPECT_EQ(ReadAll(report),
            "1,\"ann\",\"4\",\"\",\"\",\"\"\r\n2,\"bob\",\"2\",\"\",\"\",\"\"\r\n"
            "3,\"cy\",\"1\",\"\",\"\",\"\"\r\n4,\"dee\",\"1\",\"\",\"\",\"\"\r\n");

  // The minimum group size of the search conditions, applied when the partials are read again.
  conditions.minGroup = "2";
  view->OnRedisplay();
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "bob", "2"}, {"2", "ann", "4"}}));
}

// The summed groups get their bars and, with the chart shown, its largest groups, as a grouped
// run's groups do.
TEST_F(PartialOpenTest, TheSummedGroupsHaveTheirBarsAndChart) {
  ChartPanel panel(view->chartFeed(), prompts);
  view->SetChartShown(true);
  Open({Partial("web1.partial", {"bob", "ann", "bob", "cy"}),
        Partial("web2.partial", {"dee", "ann", "ann", "ann"})});
  const QModelIndex ann = view->model()->index(1, 2);
  EXPECT_DOUBLE_EQ(ann.data(kCountOfLargestRole).toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(ann.data(kCountShareRole).toDouble(), 0.5);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& picture = panel.canvas().picture();
        return picture && picture->hasRows && !picture->largest.groups.empty();
      },
      5000));
  const LargestGroups& largest = panel.canvas().picture()->largest;
  ASSERT_EQ(largest.groups.size(), 4u);
  EXPECT_EQ(largest.groups[0].cells, (std::vector<std::string>{"ann"}));
  EXPECT_EQ(largest.groups[0].count, 4u);
}

TEST_F(PartialOpenTest, WhatCannotBeShownIsSaid) {
  const std::string good = Partial("good.partial", {"ann"});
  std::string damaged = ReadAll(good);
  damaged.replace(damaged.find("\"ann\""), 5, "\"amy\"");
  ASSERT_TRUE(WriteBytes(folder() / "damaged.partial", damaged));
  const std::string log = (folder() / "app.log").string();
  ASSERT_TRUE(WriteBytes(log, SampleText({{"1", "a", "2"}})));
  const std::string unread = Partial("unread.partial", {"bob"},
                                     {{"web3", {}, {{"/var/log/app/x.log", "Permission denied"}}}});
  struct Case {
    std::vector<std::string> paths;
    QString warning;
  };
  const Case cases[] = {
      {{good, (folder() / "damaged.partial").string()},
       QString::fromStdString((folder() / "damaged.partial").string()) +
           " は壊れています (17 行目)。"},  // its end line, whose checksum does not match
      {{good, log}, "部分レポートとほかのファイルは一緒に開けません。"},
      {{unread},
       "部分レポートには、読めなかったファイルが記録されています:\n"
       "/var/log/app/x.log (web3): Permission denied"},
  };
  for (const Case& c : cases) {
    prompts.warnings.clear();
    Open(c.paths);
    EXPECT_EQ(prompts.warnings, std::vector<QString>{c.warning});
  }
  // What could be read is shown all the same.
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "bob", "1"}}));
}

}  // namespace
}  // namespace skerrivel::testing
