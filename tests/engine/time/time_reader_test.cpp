// The time forms read from values, with the bucket each falls in at every unit; values that are
// no times or name days and times that do not exist; syslog's missing year.
#include "engine/time/time_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/time/time_bucket.h"

namespace skerrivel {
namespace {

// The buckets at minute, hour, day and month, as the batch command writes them.
struct Buckets {
  std::string_view minute, hour, day, month;
};

struct TimeCase {
  std::string_view value;  // UTF-8
  Buckets buckets;
  std::optional<int> zone;  // minutes east of UTC, when the value names a zone
};

const TimeCase kTimes[] = {
    // ISO 8601: "T" or a space, with or without seconds, fractions and zones.
    {"2026-12-01T09:15:02", {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"}, {}},
    {"2026-12-01 09:15:02", {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"}, {}},
    {"2026-12-01t23:59", {"2026-12-01 23:59", "2026-12-01 23:00", "2026-12-01", "2026-12"}, {}},
    {"2026-12-01T09:15:02.123456",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     {}},
    {"2026-12-01T09:15:02,5Z",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     0},
    {"2026-12-01T09:15:02+09:00",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     540},
    {"2026-12-01T09:15:02.250-0530",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     -330},
    {"2026-12-01 09:15:02 +09",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     540},
    {"2024-02-29", {"2024-02-29 00:00", "2024-02-29 00:00", "2024-02-29", "2024-02"}, {}},
    // The zone is shown, never applied: the clock time written is the bucket.
    {"2026-12-31T23:30:00-10:00",
     {"2026-12-31 23:30", "2026-12-31 23:00", "2026-12-31", "2026-12"},
     -600},
    // Slashes, the hour in one digit.
    {"2026/12/01 09:15:02", {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"}, {}},
    {"2026/1/5 9:05", {"2026-01-05 09:05", "2026-01-05 09:00", "2026-01-05", "2026-01"}, {}},
    {"2026/12/01", {"2026-12-01 00:00", "2026-12-01 00:00", "2026-12-01", "2026-12"}, {}},
    // Japanese.
    {"2026年12月1日 9時15分",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     {}},
    {"2026年12月1日9時15分30秒",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     {}},
    {"2026年1月31日 23:59:59",
     {"2026-01-31 23:59", "2026-01-31 23:00", "2026-01-31", "2026-01"},
     {}},
    {"2026年12月1日", {"2026-12-01 00:00", "2026-12-01 00:00", "2026-12-01", "2026-12"}, {}},
    // The web server's form.
    {"01/Dec/2026:09:15:02 +0900",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     540},
    {"1/jan/2027:00:00:00 -0000",
     {"2027-01-01 00:00", "2027-01-01 00:00", "2027-01-01", "2027-01"},
     0},
    {"31/Dec/2026:23:59:59", {"2026-12-31 23:59", "2026-12-31 23:00", "2026-12-31", "2026-12"}, {}},
    // Epoch seconds and milliseconds count from UTC.
    {"1796116502", {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"}, 0},
    {"1796116502.75", {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"}, 0},
    {"1796116502999", {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"}, 0},
    // Blanks around the value are not part of it; a leap second is a second.
    {"  2026-12-01 09:15:02\r\n",
     {"2026-12-01 09:15", "2026-12-01 09:00", "2026-12-01", "2026-12"},
     {}},
    {"2016-12-31T23:59:60Z", {"2016-12-31 23:59", "2016-12-31 23:00", "2016-12-31", "2016-12"}, 0},
};

// Days and times that do not exist, and values that are no times at all.
const std::string_view kNotTimes[] = {
    "2026-13-01T00:00:00",  // month 13
    "2026-00-10",
    "2026-12-01T24:00:00",  // 24:00
    "2026-12-01 23:60",
    "2026-02-29",  // not a leap year
    "2026-04-31",
    "2026年2月30日",  // February 30
    "2026年13月1日",
    "2026年12月1日 24時00分",
    "2026/12/32",
    "32/Dec/2026:09:15:02 +0900",
    "01/Dex/2026:09:15:02 +0900",
    "01/Dec/2026:09:15 +0900",  // the web form always has seconds
    "2026-12-01T09:15:02+25:00",
    "2026-12-01T09:15:02+09:00x",
    "2026-12-01T9:15:02",
    "2026-1-01",
    "2026-12-01T",
    "2026年",
    "",
    "   ",
    "200",
    "404",
    "12345",
    "123456789",  // nine digits: no epoch
    "17961165029",
    "1796116502x",
    "abc",
    "Decimal",
    "Dec  1",
    "Dec 32 09:15:02",
    "Dec  1 09:15",
    "user=alice",
    "09:15:02",
    "2026-12-01 09:15:02 UTC",
};

std::string BucketAt(const WrittenTime& time, TimeUnit unit) {
  return BucketText(BucketOfMinute(MinuteOf(time.clock), unit), unit);
}

const ClockTime kFileTime{2026, 12, 3, 23, 59, 0};

TEST(TimeReader, ReadsEachFormIntoItsBucketAtEveryUnit) {
  const TimeReader reader(CodePage(CodePageId::kUtf8), kFileTime);
  for (const TimeCase& c : kTimes) {
    SCOPED_TRACE(std::string(c.value));
    const std::optional<WrittenTime> time = reader.Read(c.value);
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(BucketAt(*time, TimeUnit::kMinute), c.buckets.minute);
    EXPECT_EQ(BucketAt(*time, TimeUnit::kHour), c.buckets.hour);
    EXPECT_EQ(BucketAt(*time, TimeUnit::kDay), c.buckets.day);
    EXPECT_EQ(BucketAt(*time, TimeUnit::kMonth), c.buckets.month);
    EXPECT_EQ(time->zoneMinutes, c.zone);
  }
}

TEST(TimeReader, RefusesDaysAndTimesThatDoNotExistAndValuesThatAreNoTimes) {
  const TimeReader reader(CodePage(CodePageId::kUtf8), kFileTime);
  for (const std::string_view value : kNotTimes)
    EXPECT_FALSE(reader.Read(value).has_value()) << '"' << value << '"';
}

TEST(TimeReader, ReadsTheJapaneseFormInTheBytesOfEachCodePage) {
  for (const CodePageId id : {CodePageId::kShiftJis, CodePageId::kEucJp, CodePageId::kUtf8}) {
    const CodePage codePage(id);
    const TimeReader reader(codePage, kFileTime);
    const std::string bytes = *codePage.FromUtf8("2026年12月1日 9時15分30秒");
    const std::optional<WrittenTime> time = reader.Read(bytes);
    ASSERT_TRUE(time.has_value()) << codePage.Name();
    EXPECT_EQ(time->clock, (ClockTime{2026, 12, 1, 9, 15, 30})) << codePage.Name();
    // The UTF-8 bytes of 年 mean something else in Shift_JIS.
    if (id != CodePageId::kUtf8) {
      EXPECT_FALSE(reader.Read("2026年12月1日").has_value()) << codePage.Name();
    }
  }
}

struct SyslogCase {
  std::string_view value;
  std::optional<ClockTime> expected;
};

TEST(TimeReader, GivesSyslogTimesTheFileYearSteppingBackAcrossTheNewYear) {
  // A log rotated on 2 January 2027: its last lines are January's, the ones before December's.
  const TimeReader reader(CodePage(CodePageId::kUtf8), ClockTime{2027, 1, 2, 0, 10, 0});
  const SyslogCase lines[] = {
      {"Dec 30 22:00:00", ClockTime{2026, 12, 30, 22, 0, 0}},
      {"Dec 31 23:59:59", ClockTime{2026, 12, 31, 23, 59, 59}},
      {"Jan  1 00:00:01", ClockTime{2027, 1, 1, 0, 0, 1}},
      {"Jan  2 00:09:00", ClockTime{2027, 1, 2, 0, 9, 0}},
      // A day after the file's time is still taken as this year's (a clock set a little ahead).
      {"Jan  3 00:00:00", ClockTime{2027, 1, 3, 0, 0, 0}},
      {"Jan  4 00:00:00", ClockTime{2026, 1, 4, 0, 0, 0}},
      {"jan 02 00:09:00.123456", ClockTime{2027, 1, 2, 0, 9, 0}},
      // 2026, the year it would fall in, has no February 29.
      {"Feb 29 12:00:00", std::nullopt},
  };
  for (const SyslogCase& line : lines) {
    const std::optional<WrittenTime> time = reader.Read(line.value);
    ASSERT_EQ(time.has_value(), line.expected.has_value()) << line.value;
    if (time) {
      EXPECT_EQ(time->clock, *line.expected) << line.value;
      EXPECT_FALSE(time->zoneMinutes.has_value()) << line.value;
    }
  }
  const TimeReader afterLeapYear(CodePage(CodePageId::kUtf8), ClockTime{2029, 1, 5, 8, 0, 0});
  const std::optional<WrittenTime> leap = afterLeapYear.Read("Feb 29 12:00:00");
  ASSERT_TRUE(leap.has_value());
  EXPECT_EQ(leap->clock, (ClockTime{2028, 2, 29, 12, 0, 0}));
}

TEST(ZoneText, NamesTheOffsetFromUtc) {
  EXPECT_EQ(ZoneText(0), "UTC");
  EXPECT_EQ(ZoneText(540), "UTC+09:00");
  EXPECT_EQ(ZoneText(-330), "UTC-05:30");
}

}  // namespace
}  // namespace skerrivel
