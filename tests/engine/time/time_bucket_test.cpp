// Bucket numbers: consecutive buckets, their starts and texts, also before 1970 and across months.
#include "engine/time/time_bucket.h"

#include <gtest/gtest.h>

#include <string>

namespace skerrivel {
namespace {

TEST(TimeBucket, NumbersFollowEachOtherAndStartWhereTheirTextSays) {
  struct Case {
    ClockTime time;
    TimeUnit unit;
    std::string text;      // the bucket's start
    std::string nextText;  // the bucket after it
  };
  // The 1969 rows expect a bucket to start at or before its times there too: 23:30 belongs to
  // 23:00, not to 00:00. After year 9999 the text grows to five year digits.
  const Case cases[] = {
      {{2026, 12, 31, 23, 59, 59}, TimeUnit::kMinute, "2026-12-31 23:59", "2027-01-01 00:00"},
      {{2026, 12, 31, 23, 59, 59}, TimeUnit::kHour, "2026-12-31 23:00", "2027-01-01 00:00"},
      {{2024, 2, 28, 12, 0, 0}, TimeUnit::kDay, "2024-02-28", "2024-02-29"},
      {{2026, 2, 28, 12, 0, 0}, TimeUnit::kDay, "2026-02-28", "2026-03-01"},
      {{2026, 12, 15, 0, 0, 0}, TimeUnit::kMonth, "2026-12", "2027-01"},
      {{1969, 12, 31, 23, 30, 0}, TimeUnit::kHour, "1969-12-31 23:00", "1970-01-01 00:00"},
      {{1969, 12, 31, 23, 30, 0}, TimeUnit::kDay, "1969-12-31", "1970-01-01"},
      {{1, 1, 1, 0, 0, 0}, TimeUnit::kMonth, "0001-01", "0001-02"},
      {{9999, 12, 31, 23, 59, 0}, TimeUnit::kMinute, "9999-12-31 23:59", "10000-01-01 00:00"},
  };
  for (const Case& c : cases) {
    const std::int64_t bucket = BucketOfMinute(MinuteOf(c.time), c.unit);
    EXPECT_EQ(BucketText(bucket, c.unit), c.text);
    // Adding 1 must reach the next calendar bucket whatever the month's length: from 2024-02-28 to
    // the 29th, but from 2026-02-28 to March 1.
    EXPECT_EQ(BucketText(bucket + 1, c.unit), c.nextText);
    // The start falls in its own bucket.
    EXPECT_EQ(BucketOfMinute(MinuteOf(BucketStart(bucket, c.unit)), c.unit), bucket) << c.text;
  }
}

TEST(TimeBucket, EachBucketLiesInOneOfTheNextUnit) {
  // Every minute of two years, a step of 7 minutes: the coarser buckets never go backwards and
  // hold the finer bucket's start.
  const std::int64_t from = MinuteOf({2027, 1, 1, 0, 0, 0}) - 366 * 24 * 60;
  // The range runs from 2025-12-31 to 2028-01-02, so it crosses three year ends.
  const std::int64_t to = from + 2 * 366 * 24 * 60;
  // Indexed by the unit's number. Slot 0 is never read, as the loop below starts at 1; the others
  // hold the first minute's buckets, so the first step compares equal.
  std::int64_t last[4] = {from - 1, BucketOfMinute(from, TimeUnit::kHour),
                          BucketOfMinute(from, TimeUnit::kDay),
                          BucketOfMinute(from, TimeUnit::kMonth)};
  for (std::int64_t minute = from; minute < to; minute += 7) {
    for (int u = 1; u < 4; ++u) {
      const auto unit = static_cast<TimeUnit>(u);
      const std::int64_t bucket = BucketOfMinute(minute, unit);
      // Seven minutes is less than an hour, so a step can enter the next bucket but never skip
      // one.
      ASSERT_TRUE(bucket == last[u] || bucket == last[u] + 1) << minute;
      last[u] = bucket;
      // Relies on the units being numbered from fine to coarse without gaps.
      const auto finer = static_cast<TimeUnit>(u - 1);
      const ClockTime start = BucketStart(BucketOfMinute(minute, finer), finer);
      // For 09:15 and the day, the finer start is 09:00, which must give the same day.
      ASSERT_EQ(BucketOfMinute(MinuteOf(start), unit), bucket) << minute;
    }
  }
}

TEST(TimeBucket, UnitsGoByTheBatchCommandsNames) {
  for (const TimeUnit unit : kTimeUnits)
    EXPECT_EQ(TimeUnitNamed(TimeUnitName(unit)), unit);
  // The round trip above would pass with any distinct names, so one is spelled out here.
  EXPECT_EQ(TimeUnitNamed("hour"), TimeUnit::kHour);
  EXPECT_FALSE(TimeUnitNamed("second").has_value());
  EXPECT_FALSE(TimeUnitNamed("Hour").has_value());
}

}  // namespace
}  // namespace skerrivel
