// Bucket numbers and their texts.
#include "engine/time/time_bucket.h"

#include <array>
#include <cstdio>

namespace skerrivel {
namespace {

// Numbers the minutes since 1970-01-01 00:00, groups them into minute, hour, day or month buckets,
// and turns a bucket back into its start and its text. Minute, hour and day buckets count from
// 1970, month buckets from January of year 0, so a bucket number means something only together
// with its unit. BucketText formats what BucketStart returns, and BucketStart must undo exactly
// what BucketOfMinute does.
constexpr std::int64_t kMinutesPerHour = 60;
constexpr std::int64_t kMinutesPerDay = 24 * kMinutesPerHour;

// Division that rounds down for negative numbers too: a minute before 1970 still falls in the
// hour that holds it.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
  // Plain division truncates: -1 / 60 is 0 with remainder -1, so the quotient is lowered to -1.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Indexed by TimeUnit's numeric value, so the order must match the enum's.
constexpr std::array<std::string_view, 4> kUnitNames = {"minute", "hour", "day", "month"};

}  // namespace

std::int64_t MinuteOf(const ClockTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * kMinutesPerDay +
         time.hour * kMinutesPerHour + time.minute;
}

std::int64_t BucketOfMinute(std::int64_t minute, TimeUnit unit) {
  switch (unit) {
    case TimeUnit::kMinute:
      return minute;
    case TimeUnit::kHour:
      return FloorDivide(minute, kMinutesPerHour);
    case TimeUnit::kDay:
      return FloorDivide(minute, kMinutesPerDay);
    case TimeUnit::kMonth: {
      int year = 0;
      int month = 0;
      int day = 0;
      CivilFromDays(FloorDivide(minute, kMinutesPerDay), year, month, day);
      // Months differ in length, so the number comes from the date: January 1970 is 1970 * 12 + 0
      // = 23640.
      return std::int64_t{year} * 12 + (month - 1);
    }
  }
  return minute;
}

ClockTime BucketStart(std::int64_t bucket, TimeUnit unit) {
  ClockTime start;
  std::int64_t minute = 0;
  switch (unit) {
    case TimeUnit::kMinute:
      minute = bucket;
      break;
    case TimeUnit::kHour:
      minute = bucket * kMinutesPerHour;
      break;
    case TimeUnit::kDay:
      minute = bucket * kMinutesPerDay;
      break;
    case TimeUnit::kMonth:
      start.year = static_cast<int>(FloorDivide(bucket, 12));
      start.month = static_cast<int>(bucket - std::int64_t{start.year} * 12) + 1;
      return start;
  }
  CivilFromDays(FloorDivide(minute, kMinutesPerDay), start.year, start.month, start.day);
  // Stays within 0..1439 even before 1970: minute -1 lies in day -1, and -1 + 1440 = 1439, which
  // is 23:59.
  const std::int64_t inDay = minute - FloorDivide(minute, kMinutesPerDay) * kMinutesPerDay;
  start.hour = static_cast<int>(inDay / kMinutesPerHour);
  start.minute = static_cast<int>(inDay % kMinutesPerHour);
  return start;
}

std::string BucketText(std::int64_t bucket, TimeUnit unit) {
  const ClockTime start = BucketStart(bucket, unit);
  char text[32];
  switch (unit) {
    case TimeUnit::kMinute:
    case TimeUnit::kHour:
      // An hour bucket starts on the hour, so its minutes read 00. Zero padding makes texts of one
      // unit sort by time for years 0 to 9999.
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", start.year, start.month,
                    start.day, start.hour, start.minute);
      break;
    case TimeUnit::kDay:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", start.year, start.month, start.day);
      break;
    case TimeUnit::kMonth:
      std::snprintf(text, sizeof text, "%04d-%02d", start.year, start.month);
      break;
  }
  return text;
}

std::optional<TimeUnit> TimeUnitNamed(std::string_view name) {
  for (const TimeUnit unit : kTimeUnits) {
    // The match is exact, case included.
    if (TimeUnitName(unit) == name)
      return unit;
  }
  return std::nullopt;
}

std::string_view TimeUnitName(TimeUnit unit) {
  return kUnitNames[static_cast<std::size_t>(unit)];
}

}  // namespace skerrivel
