// Counting a table's records by minute and group: the columns found, the counts in every bucket,
// the series the chart draws, and the same counts whether spread over threads or not.
#include "engine/tally/time_tally.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/tally/chart_counts.h"
#include "engine/tally/chart_csv.h"
#include "engine/tally/time_series.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::Scan;

const ClockTime kFileTime{2026, 12, 3, 23, 59, 0};

// t= a time (or not), s= a status.
Rule TimeRule() {
  return MakeRule({{"t=", " "}, {"s=", "\n"}});
}

SearchConditions Grouped(std::initializer_list<int> keys) {
  SearchConditions conditions;
  for (const int key : keys)
    conditions.group[KeyIndex{key - 1}] = 1;
  return conditions;
}

const std::string kLog =
    "t=2026-12-01T09:05:00 s=ok\n"
    "t=2026-12-01T09:05:30 s=ok\n"
    "t=2026-12-01T09:59:59 s=denied\n"
    "t=soon s=ok\n"
    "t=2026-12-01T12:00:00 s=ok\n"  // 10:00 and 11:00 count nothing
    "t=2026-12-01T12:30:00 s=error\n"
    "t=01/Dec/2026:12:45:00 s=ok\n"
    "t= s=denied\n";
// kLog's counts by hour and status, as TimeCountsCsv writes them.
const std::string kLogByHour =
    "\"t=\",\"s=\",\"count\"\r\n"
    "\"2026-12-01 09:00\",\"ok\",\"2\"\r\n"
    "\"2026-12-01 09:00\",\"denied\",\"1\"\r\n"
    "\"2026-12-01 12:00\",\"ok\",\"2\"\r\n"
    "\"2026-12-01 12:00\",\"error\",\"1\"\r\n"
    "\"\",\"ok\",\"1\"\r\n"
    "\"\",\"denied\",\"1\"\r\n";

TEST(TimeTally, CountsTheGroupsOfEachBucketWithTheRecordsThatHoldNoTimeApart) {
  const ResultTable table = Scan(TimeRule(), kLog, Grouped({1, 2}));
  const TableRows rows(table);
  const TimeReader reader(table.columns().codePage(), kFileTime);
  const ChartColumns columns = FindChartColumns(rows, reader);
  ASSERT_TRUE(columns.time.has_value());
  EXPECT_EQ(columns.time->time, 1);
  EXPECT_EQ(columns.time->split, 2);
  const std::optional<ChartCounts> counts = CountForChart(rows, columns, reader, false);
  ASSERT_TRUE(counts && counts->time);
  const TimeTally& tally = *counts->time;
  EXPECT_EQ(tally.times(), 6u);
  EXPECT_EQ(tally.notTimes(), 2u);
  EXPECT_FALSE(tally.zones().withZone);

  EXPECT_EQ(testing::DifferingLines(TimeCountsCsv(tally, TimeUnit::kHour, "t=", "s="), kLogByHour),
            "");

  const std::optional<TimeSeries> series = MakeTimeSeries(tally, TimeUnit::kHour, 100);
  ASSERT_TRUE(series.has_value());
  ASSERT_EQ(series->buckets, 4u);  // 09:00 to 12:00, the empty hours between drawn as empty
  EXPECT_EQ(series->layers, (std::vector<std::string>{"ok", "denied", "error"}));
  EXPECT_FALSE(series->restLayer);
  const std::uint64_t expected[4][3] = {{2, 1, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 1}};
  for (std::size_t bucket = 0; bucket < 4; ++bucket) {
    for (std::size_t layer = 0; layer < 3; ++layer)
      EXPECT_EQ(series->Count(bucket, layer), expected[bucket][layer]) << bucket << " " << layer;
  }
  EXPECT_EQ(series->largestBucket, 3u);
  EXPECT_EQ(BucketText(series->firstBucket, TimeUnit::kHour), "2026-12-01 09:00");
  EXPECT_EQ(series->notTimes, 2u);
}

// Half the lines end in CR LF: s= ends at LF, and keeps the CR, which the chart does not show.
// Statuses that look the same are one group, named as they look.
TEST(TimeTally, StatusesThatDifferOnlyByALineEndCrAreOneGroup) {
  std::string log;
  bool crLf = false;
  for (std::size_t at = 0, lf; (lf = kLog.find('\n', at)) != std::string::npos; at = lf + 1) {
    log += kLog.substr(at, lf - at) + (crLf ? "\r\n" : "\n");
    crLf = !crLf;
  }
  const ResultTable table = Scan(TimeRule(), log, Grouped({1, 2}));
  const TableRows rows(table);
  const TimeReader reader(table.columns().codePage(), kFileTime);
  const std::optional<ChartCounts> counts =
      CountForChart(rows, FindChartColumns(rows, reader), reader, false);
  ASSERT_TRUE(counts && counts->time);
  EXPECT_EQ(testing::DifferingLines(TimeCountsCsv(*counts->time, TimeUnit::kHour, "t=", "s="),
                                    kLogByHour),
            "");
  const std::optional<TimeSeries> series = MakeTimeSeries(*counts->time, TimeUnit::kHour, 100);
  ASSERT_TRUE(series.has_value());
  EXPECT_EQ(series->layers, (std::vector<std::string>{"ok", "denied", "error"}));
}

TEST(TimeTally, ListedRowsCountOneEachInOneGroup) {
  const ResultTable table = Scan(TimeRule(), kLog);
  const TableRows rows(table);
  const TimeReader reader(table.columns().codePage(), kFileTime);
  const ChartColumns columns = FindChartColumns(rows, reader);
  ASSERT_TRUE(columns.time.has_value());
  EXPECT_FALSE(columns.time->split.has_value());
  const std::optional<TimeTally> tally = TallyTimes(rows, *columns.time, reader, false);
  ASSERT_TRUE(tally.has_value());
  EXPECT_EQ(testing::DifferingLines(TimeCountsCsv(*tally, TimeUnit::kDay, "t=", ""),
                                    "\"t=\",\"\",\"count\"\r\n"
                                    "\"2026-12-01\",\"\",\"6\"\r\n"
                                    "\"\",\"\",\"2\"\r\n"),
            "");
}

TEST(TimeTally, FindsTheFirstColumnMostOfWhoseValuesAreTimes) {
  const TimeReader reader(CodePage(CodePageId::kUtf8), kFileTime);
  struct Case {
    std::string text;
    std::optional<int> timeColumn;
  };
  const Case cases[] = {
      // The status column first: the times are in key 2.
      {"t=ok s=2026-12-01\nt=ok s=2026-12-02\n", 2},
      // One time of three values is no majority; empty values do not vote.
      {"t=2026-12-01 s=a\nt=x s=b\nt=y s=c\n", std::nullopt},
      {"t= s=a\nt= s=b\nt=2026-12-01 s=c\n", 1},
      {"", std::nullopt},
      {"t=200 s=404\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const ResultTable table = Scan(TimeRule(), c.text, {}, CodePage(CodePageId::kUtf8));
    const ChartColumns columns = FindChartColumns(TableRows(table), reader);
    EXPECT_EQ(columns.time ? std::optional<int>(columns.time->time) : std::nullopt, c.timeColumn)
        << c.text;
  }
}

TEST(TimeTally, SpreadOverThreadsCountsWhatOneThreadCounts) {
  // More rows than one thread's slice, groups first seen late, a zone in some.
  std::string log;
  for (int i = 0; i < 300000; ++i) {
    const int minute = i / 1000;
    log += "t=2026-12-01T" + std::to_string(10 + minute / 60) + ":" +
           (minute % 60 < 10 ? "0" : "") + std::to_string(minute % 60) +
           (i % 3 == 0 ? "+09:00" : "") + " s=" + std::to_string(i % 11 + i / 100000 * 20) + "\n";
  }
  const ResultTable table = Scan(TimeRule(), log, Grouped({1, 2}));
  const TableRows rows(table);
  const TimeReader reader(table.columns().codePage(), kFileTime);
  const TimeColumns columns{1, 2};
  const std::optional<TimeTally> spread = TallyTimes(rows, columns, reader, true);
  const std::optional<TimeTally> alone = TallyTimes(rows, columns, reader, false);
  ASSERT_TRUE(spread && alone);
  EXPECT_EQ(spread->times(), 300000u);
  for (const TimeUnit unit : kTimeUnits) {
    EXPECT_EQ(testing::DifferingLines(TimeCountsCsv(*alone, unit, "t=", "s="),
                                      TimeCountsCsv(*spread, unit, "t=", "s=")),
              "");
  }
  // The groups come in the order they were first seen.
  ASSERT_EQ(spread->GroupCount(), 33u);
  EXPECT_EQ(spread->GroupValue(0), "0");
  EXPECT_EQ(spread->GroupValue(11), std::to_string(100000 % 11 + 20));
  // Some times had a zone and some none: no one zone to name.
  EXPECT_TRUE(spread->zones().withZone);
  EXPECT_FALSE(spread->zones().OnlyZone().has_value());

  // Five layers and the rest; the series grows no bucket for an unused hour.
  const std::optional<TimeSeries> series = MakeTimeSeries(*spread, TimeUnit::kHour, 10);
  ASSERT_TRUE(series.has_value());
  EXPECT_EQ(series->buckets, 5u);
  EXPECT_EQ(series->layers.size(), kSeriesLayers + 1);
  EXPECT_TRUE(series->restLayer);
  std::uint64_t drawn = 0;
  for (std::size_t bucket = 0; bucket < series->buckets; ++bucket)
    drawn += series->BucketTotal(bucket);
  EXPECT_EQ(drawn, 300000u);
  // 300 minutes: too many for a series of at most 100 buckets, which the hour then is.
  EXPECT_FALSE(MakeTimeSeries(*spread, TimeUnit::kMinute, 100).has_value());
  EXPECT_EQ(AutomaticUnit(*spread, 100), TimeUnit::kHour);
  EXPECT_EQ(AutomaticUnit(*spread, 300), TimeUnit::kMinute);

  // Told to stop, it stops, spread or not.
  EXPECT_FALSE(TallyTimes(rows, columns, reader, true, [] { return false; }).has_value());
  EXPECT_FALSE(TallyTimes(rows, columns, reader, false, [] { return false; }).has_value());
}

TEST(TimeTally, MergingPartsGivesTheCountsOfTheWhole) {
  const ResultTable table = Scan(TimeRule(), kLog, Grouped({1, 2}));
  const TableRows rows(table);
  const TimeReader reader(table.columns().codePage(), kFileTime);
  const TimeColumns columns{1, 2};
  TimeTally whole;
  TallyRows(rows, columns, reader, 0, rows.RowCount(), whole);
  TimeTally first;
  TallyRows(rows, columns, reader, 0, 3, first);
  TimeTally second;
  TallyRows(rows, columns, reader, 3, rows.RowCount(), second);
  first.Merge(second);
  EXPECT_EQ(testing::DifferingLines(TimeCountsCsv(whole, TimeUnit::kMinute, "t=", "s="),
                                    TimeCountsCsv(first, TimeUnit::kMinute, "t=", "s=")),
            "");
  EXPECT_EQ(first.notTimes(), whole.notTimes());
  EXPECT_EQ(first.firstMinute(), whole.firstMinute());
  EXPECT_EQ(first.lastMinute(), whole.lastMinute());
}

TEST(ZonesSeen, NamesAZoneOnlyWhenEveryTimeWasWrittenInIt) {
  ZonesSeen one;
  one.Add(540);
  one.Add(540);
  EXPECT_EQ(one.OnlyZone(), 540);
  ZonesSeen other;
  other.Add(0);
  ZonesSeen merged = one;
  merged.Add(other);
  EXPECT_FALSE(merged.OnlyZone().has_value());
  ZonesSeen without = one;
  without.Add(std::nullopt);
  EXPECT_FALSE(without.OnlyZone().has_value());
  ZonesSeen none;
  none.Add(std::nullopt);
  EXPECT_FALSE(none.OnlyZone().has_value());
}

}  // namespace
}  // namespace skerrivel
