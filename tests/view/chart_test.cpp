// The chart beside the list: what it counts of the list, the same series as the batch command's
// --time-bucket, the largest groups, its counts growing while the list follows a file (pictures at
// most a second apart), its tooltip, and saving it as PNG, SVG and CSV.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "tests/kit/scratch_folder.h"
#include "tests/view/view_test_fixture.h"
#include "view/chart_axis.h"
#include "view/chart_panel.h"

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;
constexpr int kPatienceMs = 5000;

// Key 1 a time, key 2 a status; times in every form, one a day later, one that is no time.
const std::string kLog =
    "t=2026-12-01T09:05:00+09:00;s=ok\n"
    "t=2026/12/01 09:40:10;s=ok\n"
    "t=2026年12月1日 9時59分;s=denied\n"
    "t=01/Dec/2026:10:15:02 +0900;s=ok\n"
    "t=1796119200;s=ok\n"
    "t=unknown;s=ok\n"
    "t=2026-12-01T12:30:00;s=error\n"
    "t=2026-12-02 00:00:00.5;s=denied\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lines of three fields: the chart's CSV (quoted, CR LF, a header) or the batch command's TSV
// (bucket, group when grouped, count), sorted, so that the two can be compared.
using Triples = std::vector<std::vector<std::string>>;
Triples ChartCsvTriples(const std::string& csv) {
  Triples triples;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::vector<std::string> fields;
    for (std::size_t start = 1; start < line.size();) {
      const std::size_t end = line.find('"', start);
      fields.push_back(line.substr(start, end - start));
      start = end + 3;  // past "," or the end
    }
    triples.push_back(fields);
  }
  std::sort(triples.begin(), triples.end());
  return triples;
}
Triples CliTsvTriples(const std::string& tsv, bool grouped) {
  Triples triples;
  std::istringstream lines(tsv);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    if (!grouped)
      fields.insert(fields.begin() + 1, std::string());
    triples.push_back(fields);
  }
  std::sort(triples.begin(), triples.end());
  return triples;
}

class ChartTest : public ViewTest {
 protected:
  void SetUp() override {
    WriteRule({{"CODEPAGE", "65001"},
               {"KEY1", "t="},
               {"KEY1_", ";"},
               {"KEY2", "s="},
               {"KEY2_LIST", "3"},
               {"CSV2", "0"}});
    MakeView();
    panel = std::make_unique<ChartPanel>(view->chartFeed(), prompts);
    panel->resize(600, 400);
    QObject::connect(&view->chartFeed(), &ChartFeed::pictureReady,
                     [this](const std::shared_ptr<const ChartPicture>&, bool live) {
                       pictures.push_back({QDateTime::currentMSecsSinceEpoch(), live});
                     });
  }
  void TearDown() override { panel.reset(); }

  // Waits for the panel to show a picture for which met is true.
  ::testing::AssertionResult WaitForPicture(const std::function<bool(const ChartPicture&)>& met) {
    const bool shown = QTest::qWaitFor(
        [&] { return panel->canvas().picture() && met(*panel->canvas().picture()); }, kPatienceMs);
    if (shown)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the chart did not show what was waited for";
  }
  // Saves the chart's data at unit through the panel, as the user does, and returns it.
  std::string SavedCsv(std::optional<TimeUnit> unit) {
    view->chartFeed().SetUnit(unit);
    EXPECT_TRUE(WaitForPicture([&](const ChartPicture& p) { return p.unitAsked == unit; }));
    const fs::path csv = folder() / "chart.csv";
    prompts.chartTarget = QString::fromStdString(csv.string());
    QSignalSpy written(&view->chartFeed(), &ChartFeed::fileWritten);
    panel->Save(ChartFile::kCsv);
    EXPECT_TRUE(written.wait(kPatienceMs));
    return ReadAll(csv);
  }
  // The batch command's TSV of the same file with --time-bucket 1=UNIT and these groups.
  std::string CliTsv(const std::string& unit, const std::vector<std::string>& groups,
                     const std::string& file) {
    std::vector<std::string> args = {"--ini", profile().path().string(), "--format",
                                     "tsv",   "--time-bucket",           "1=" + unit};
    for (const std::string& key : groups)
      args.insert(args.end(), {"--group", key});
    args.push_back(file);
    const fs::path out = folder() / "cli.tsv";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::ostringstream err;
    EXPECT_EQ(cli::Run(args, cli::Streams{0, fd, &err, false, false}), cli::kExitOk) << err.str();
    ::close(fd);
    return ReadAll(out);
  }

  std::unique_ptr<ChartPanel> panel;
  struct Shown {
    qint64 at;
    bool live;
  };
  std::vector<Shown> pictures;
};

TEST_F(ChartTest, CountsWhatTheBatchCommandsTimeBucketsCount) {
  const std::string file = WriteFile("times.log", kLog);
  struct Case {
    std::vector<std::string> groups;
    TimeUnit unit;
  };
  const Case cases[] = {{{"1", "2"}, TimeUnit::kHour}, {{"1", "2"}, TimeUnit::kMinute},
                        {{"1", "2"}, TimeUnit::kDay},  {{"2", "1"}, TimeUnit::kMonth},
                        {{}, TimeUnit::kHour},         {{}, TimeUnit::kDay}};
  view->SetChartShown(true);
  for (const Case& c : cases) {
    const std::string unit(TimeUnitName(c.unit));
    SCOPED_TRACE(unit + (c.groups.empty() ? " rows" : " grouped"));
    conditions.group = {};
    for (const std::string& key : c.groups)
      conditions.group[KeyIndex{std::stoi(key) - 1}] = 1;
    view->OpenAndRun(file);
    const std::string csv = SavedCsv(c.unit);
    // The batch command groups on the time key (and the status with it, when the list groups).
    const std::vector<std::string> cliGroups =
        c.groups.empty() ? std::vector<std::string>{"1"} : std::vector<std::string>{"1", "2"};
    const Triples expected = CliTsvTriples(CliTsv(unit, cliGroups, file), !c.groups.empty());
    EXPECT_EQ(ChartCsvTriples(csv), expected);
    EXPECT_FALSE(expected.empty());
  }
}

TEST_F(ChartTest, ShowsRecordsOverTimeWithEmptyBucketsAndTheLargestGroups) {
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  view->OpenAndRun(WriteFile("times.log", kLog));
  // Opened after the list was filled: counted then.
  view->SetChartShown(true);
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.series.has_value(); }));
  const ChartPicture& picture = *panel->canvas().picture();
  // Automatic: 24 hours from the first to the last time need no coarser unit than the hour.
  EXPECT_EQ(picture.unit, TimeUnit::kHour);
  EXPECT_EQ(picture.series->buckets, 16u);  // 09:00 on the 1st to 00:00 on the 2nd
  EXPECT_EQ(picture.series->layers, (std::vector<std::string>{"ok", "denied", "error"}));
  EXPECT_EQ(picture.notTimes, 1u);
  EXPECT_EQ(panel->canvas().view(), ChartView::kOverTime);
  EXPECT_TRUE(panel->note().contains("時刻でない値: 1 件")) << panel->note().toStdString();
  // The largest groups: every (time, status) group counted once; twenty shown, none left.
  EXPECT_EQ(picture.largest.groups.size(), 8u);
  EXPECT_EQ(picture.largest.restGroups, 0u);

  // A list that does not group has no largest groups to show.
  conditions.group = {};
  view->OnRedisplay();
  ASSERT_TRUE(
      WaitForPicture([](const ChartPicture& p) { return p.hasRows && !p.columns.grouping; }));
  panel->canvas().SetView(ChartView::kLargest);
  EXPECT_EQ(panel->canvas().Missing(), "グループ化していません");
  panel->canvas().SetView(ChartView::kOverTime);
  EXPECT_EQ(panel->canvas().Missing(), "");

  // Grouped on the status alone, no key holds times: only the largest groups.
  conditions.group[KeyIndex{1}] = 1;
  view->OnRedisplay();
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.hasRows && !p.columns.time; }));
  EXPECT_EQ(panel->canvas().view(), ChartView::kLargest);
  const LargestGroups& largest = panel->canvas().picture()->largest;
  ASSERT_EQ(largest.groups.size(), 3u);
  EXPECT_EQ(largest.groups[0].cells, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(largest.groups[0].count, 5u);
  panel->canvas().SetView(ChartView::kOverTime);
  EXPECT_EQ(panel->canvas().Missing(), "時刻の列がありません");
}

TEST_F(ChartTest, NamesTheZoneWrittenAndSaysWhenAUnitHasTooManyBuckets) {
  view->SetChartShown(true);
  view->OpenAndRun(WriteFile(
      "zoned.log", "t=2026-12-01T09:05:00+09:00;s=ok\nt=2027-12-01T09:05:00+09:00;s=ok\n"));
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.series.has_value(); }));
  EXPECT_EQ(panel->canvas().picture()->unit, TimeUnit::kMonth);
  EXPECT_TRUE(panel->note().contains("時刻は UTC+09:00 のまま")) << panel->note().toStdString();
  // A year of minutes is more than a chart draws.
  view->chartFeed().SetUnit(TimeUnit::kMinute);
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.unitAsked.has_value(); }));
  EXPECT_EQ(panel->canvas().Missing(), "区間が多すぎます (525,601)。大きな単位を選んでください");
}

TEST_F(ChartTest, TooltipNamesTheBucketAndItsCountsAndTheBarsArePainted) {
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  view->SetChartShown(true);
  view->OpenAndRun(WriteFile("times.log", kLog));
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.series.has_value(); }));
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  ChartCanvas& canvas = panel->canvas();
  const QImage image = canvas.grab().toImage();
  // Find the first bucket's bar (09:00: ok 2, denied 1) by its colours, and ask there.
  std::optional<QPoint> ok;
  std::optional<QPoint> denied;
  for (int x = 0; x < image.width() && !(ok && denied); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      // Below the legend.
      if (y < 40)
        continue;
      if (!ok && image.pixelColor(x, y) == LayerColor(0, false))
        ok = QPoint(x, y);
      if (!denied && image.pixelColor(x, y) == LayerColor(1, false))
        denied = QPoint(x, y);
    }
  }
  ASSERT_TRUE(ok && denied);
  EXPECT_EQ(canvas.TipAt(*ok), "2026-12-01 09:00\nok: 2\ndenied: 1\n計: 3");
  EXPECT_EQ(canvas.TipAt(*denied), canvas.TipAt(*ok));
  // Off the bars, nothing.
  EXPECT_EQ(canvas.TipAt(QPoint(2, 2)), "");
}

TEST_F(ChartTest, SavesAPictureAndItsDataAndAFailedSaveNamesTheFile) {
  view->SetChartShown(true);
  view->OpenAndRun(WriteFile("times.log", kLog));
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.series.has_value(); }));
  QSignalSpy written(&view->chartFeed(), &ChartFeed::fileWritten);
  for (const auto& [file, name, head] :
       {std::tuple{ChartFile::kPng, "chart.png", std::string("\x89PNG")},
        std::tuple{ChartFile::kSvg, "chart.svg", std::string("<?xml")}}) {
    const fs::path path = folder() / name;
    prompts.chartTarget = QString::fromStdString(path.string());
    panel->Save(file);
    ASSERT_TRUE(written.wait(kPatienceMs));
    EXPECT_EQ(ReadAll(path).substr(0, head.size()), head) << name;
  }
  EXPECT_TRUE(ReadAll(folder() / "chart.svg").find("<svg") != std::string::npos);
  EXPECT_TRUE(panel->note().contains("保存しました: chart.svg"));
  EXPECT_TRUE(prompts.warnings.empty());

  // Into a folder that is not there: the message names the file; an old file is kept.
  prompts.chartTarget = QString::fromStdString((folder() / "missing" / "chart.png").string());
  panel->Save(ChartFile::kPng);
  ASSERT_TRUE(written.wait(kPatienceMs));
  ASSERT_EQ(prompts.warnings.size(), 1u);
  EXPECT_TRUE(prompts.warnings[0].contains("chart.png")) << prompts.warnings[0].toStdString();
  // Cancelled: nothing written.
  prompts.chartTarget.reset();
  panel->Save(ChartFile::kCsv);
  EXPECT_FALSE(written.wait(300));
  EXPECT_EQ(prompts.chartChoosers, (std::vector<ChartFile>{ChartFile::kPng, ChartFile::kSvg,
                                                           ChartFile::kPng, ChartFile::kCsv}));
}

// Following row by row, the chart counts the new rows' times on the following thread; the
// pictures made meanwhile are shown at most one a second.
TEST_F(ChartTest, FollowingAddsToTheChartShowingAtMostOnePictureASecond) {
  const std::string log = WriteFile("grow.log", "t=2026-12-01T09:00:00;s=ok\n");
  view->SetChartShown(true);
  view->OpenAndRun(log);
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) { return p.series.has_value(); }));
  view->OnFollow();
  ASSERT_TRUE(view->following());
  // When the panel took each picture, looked at every 5 ms.
  std::vector<qint64> shownAt;
  const ChartPicture* last = panel->canvas().picture().get();
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (panel->canvas().picture().get() != last) {
      last = panel->canvas().picture().get();
      shownAt.push_back(QDateTime::currentMSecsSinceEpoch());
    }
  });
  look.start(5);
  // Twenty lines a tenth of a second apart, a minute later each.
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(AppendBytes(log, "t=2026-12-01T09:" + std::string(i < 10 ? "0" : "") +
                                     std::to_string(i) + ":00;s=ok\n"));
    QTest::qWait(100);
  }
  ASSERT_TRUE(AppendBytes(log, "t=2026-12-01T10:00:00;s=ok\n"));  // ends the last record
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) {
    return p.series && p.series->times == 21;  // the first, and the 20 that followed
  }));
  EXPECT_EQ(panel->canvas().picture()->unit, TimeUnit::kMinute);
  look.stop();
  // Pictures were made a batch apart (a quarter of a second); those shown came a second apart.
  EXPECT_GE(std::count_if(pictures.begin(), pictures.end(), [](const Shown& s) { return s.live; }),
            static_cast<long>(shownAt.size()));
  EXPECT_GE(shownAt.size(), 2u);
  for (std::size_t i = 1; i < shownAt.size(); ++i)
    EXPECT_GE(shownAt[i] - shownAt[i - 1], ChartPanel::kLiveGapMs - 20) << i;
}

// Grouped, each copy of the groups comes with its counts, and opening the chart while following
// takes the batch waiting before counting the list, so that nothing is counted twice or missed.
TEST_F(ChartTest, OpenedWhileFollowingGroupsItCountsEveryRecordOnce) {
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  const std::string log = WriteFile("grow.log", "t=2026-12-01T09:00:00;s=ok\n");
  view->OpenAndRun(log);
  view->OnFollow();
  ASSERT_TRUE(AppendBytes(log, "t=2026-12-01T09:01:00;s=ok\nt=2026-12-01T09:02:00;s=denied\n"));
  QTest::qWait(100);
  view->SetChartShown(true);
  ASSERT_TRUE(AppendBytes(log, "t=2026-12-01T09:03:00;s=ok\nt=2026-12-01T09:04:00;s=ok\n"));
  ASSERT_TRUE(WaitForPicture([](const ChartPicture& p) {
    return p.series && p.series->times == 4 && p.largest.groups.size() == 4;
  }));
  view->OnFollow();  // off: the last record joins
  ASSERT_TRUE(
      WaitForPicture([](const ChartPicture& p) { return p.series && p.series->times == 5; }));
  EXPECT_EQ(panel->canvas().picture()->series->layers, (std::vector<std::string>{"ok", "denied"}));
}

TEST(ChartAxis, StepsAndLabels) {
  EXPECT_EQ(CountStep(0, 5), 1u);
  EXPECT_EQ(CountStep(8, 5), 2u);
  EXPECT_EQ(CountStep(368, 5), 100u);
  EXPECT_EQ(CountStep(368, 8), 50u);
  EXPECT_EQ(CountStep(1000000, 4), 500000u);
  // Six hours between labels when an hour is 12 pixels and a label needs 50.
  EXPECT_EQ(LabelStep(TimeUnit::kHour, 12, 50), 6);
  EXPECT_EQ(LabelStep(TimeUnit::kMinute, 0.5, 50), 120);
  EXPECT_EQ(LabelStep(TimeUnit::kMonth, 40, 50), 2);
  EXPECT_EQ(LabelStep(TimeUnit::kDay, 0.1, 50), 896);  // past four weeks it doubles
  const std::int64_t hour = BucketOfMinute(MinuteOf({2026, 12, 1, 9, 15, 0}), TimeUnit::kHour);
  EXPECT_EQ(BucketLabel(hour, TimeUnit::kHour), "09:00");
  EXPECT_EQ(BucketContext(hour, TimeUnit::kHour), "2026-12-01");
  const std::int64_t day = BucketOfMinute(MinuteOf({2026, 12, 1, 9, 15, 0}), TimeUnit::kDay);
  EXPECT_EQ(BucketLabel(day, TimeUnit::kDay), "12-01");
  EXPECT_EQ(BucketContext(day, TimeUnit::kDay), "2026");
}

}  // namespace
}  // namespace skerrivel::testing
