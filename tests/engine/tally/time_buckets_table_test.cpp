// A table's times replaced by their buckets: the groups counted again, the minimum group size
// applied afterwards, the values that are no time emptied and counted.
#include "engine/tally/time_buckets_table.h"

#include <gtest/gtest.h>

#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::RowList;
using testing::Rows;
using testing::Scan;

// Both tests scan these eight records and replace column 1, the t= value, with its bucket, so
// every expected table below can be worked out from this text. The eight t= values all differ,
// "later" is the one that is no time, one is written day first with a month name, and the last
// record is earlier than the one before it.
const std::string kLog =
    "t=2026-12-01T09:05:00 s=ok\n"
    "t=2026-12-01T09:05:30 s=ok\n"
    "t=2026-12-01T09:59:59 s=denied\n"
    "t=later s=ok\n"
    "t=2026-12-01T12:00:00 s=ok\n"
    "t=01/Dec/2026:12:30:00 s=ok\n"
    "t=2026-12-02T00:00:00 s=ok\n"
    "t=2026-12-01T12:40:00 s=denied\n";

// A fixed clock time, later than every time in kLog, keeps the machine's own clock out of the
// expected values.
const TimeReader kReader(CodePage(), ClockTime{2026, 12, 3, 0, 0, 0});

TEST(TimeBucketsTable, GroupsCountPerBucketAndTheMinimumSizeCutsTheBuckets) {
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  // Grouping by both keys gives eight groups of one record each, so any larger count below comes
  // from merging in WithTimeBuckets.
  const ResultTable raw = Scan(MakeRule({{"t=", " "}, {"s=", "\n"}}), kLog, conditions);
  // 09:05:00 and 09:05:30 merge into one "ok" group of 2, while 09:59:59 stays apart because its
  // other key is "denied".
  const TimeBucketsTable hours = WithTimeBuckets(raw, 1, TimeUnit::kHour, kReader, std::nullopt);
  EXPECT_EQ(testing::DifferingRows(RowList{{"2026-12-01 09:00", "ok", "2"},
                                           {"2026-12-01 09:00", "denied", "1"},
                                           {"", "ok", "1"},
                                           {"2026-12-01 12:00", "ok", "2"},
                                           {"2026-12-02 00:00", "ok", "1"},
                                           {"2026-12-01 12:00", "denied", "1"}},
                                   Rows(hours.table)),
            "");
  EXPECT_EQ(hours.notTimes, 1u);
  // Cut by the buckets' counts, not by those of the times they replaced (each 1).
  const TimeBucketsTable cut = WithTimeBuckets(raw, 1, TimeUnit::kDay, kReader, 2);
  // On 2026-12-01 "ok" has 2 + 2 = 4 and "denied" 1 + 1 = 2; the empty bucket and 2026-12-02, with
  // 1 each, fall below the minimum.
  EXPECT_EQ(testing::DifferingRows(
                RowList{{"2026-12-01", "ok", "4"}, {"2026-12-01", "denied", "2"}}, Rows(cut.table)),
            "");
  // With no minimum, the empty bucket's group of 1 stays.
  const TimeBucketsTable months = WithTimeBuckets(raw, 1, TimeUnit::kMonth, kReader, std::nullopt);
  EXPECT_EQ(testing::DifferingRows(
                RowList{{"2026-12", "ok", "5"}, {"2026-12", "denied", "2"}, {"", "ok", "1"}},
                Rows(months.table)),
            "");
}

TEST(TimeBucketsTable, ListedRowsKeepTheirOrderAndOtherValues) {
  // Without group conditions each record is its own row, so the two equal 09:05 rows must not
  // merge, and 12:40 stays last, after the next day's row.
  const ResultTable raw = Scan(MakeRule({{"t=", " "}, {"s=", "\n"}}), kLog);
  const TimeBucketsTable minutes =
      WithTimeBuckets(raw, 1, TimeUnit::kMinute, kReader, std::nullopt);
  EXPECT_EQ(testing::DifferingRows(RowList{{"2026-12-01 09:05", "ok"},
                                           {"2026-12-01 09:05", "ok"},
                                           {"2026-12-01 09:59", "denied"},
                                           {"", "ok"},
                                           {"2026-12-01 12:00", "ok"},
                                           {"2026-12-01 12:30", "ok"},
                                           {"2026-12-02 00:00", "ok"},
                                           {"2026-12-01 12:40", "denied"}},
                                   Rows(minutes.table)),
            "");
  EXPECT_EQ(minutes.notTimes, 1u);
}

}  // namespace
}  // namespace skerrivel
