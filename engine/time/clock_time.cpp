// Civil dates and their day numbers.
#include "engine/time/clock_time.h"

namespace skerrivel {

// Converts between calendar dates, day numbers counted from 1970-01-01 and clock times.
// UtcClockTime splits seconds into a day and a time of day and has CivilFromDays name the date;
// DaysFromCivil goes the other way. Validity checks rest on the month lengths here, where a month
// outside 1..12 has 0 days.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsValidClockTime(const ClockTime& time) {
  return time.year >= 0 && time.year <= 9999 && time.month >= 1 && time.month <= 12 &&
         time.day >= 1 && time.day <= DaysInMonth(time.year, time.month) && time.hour >= 0 &&
         time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 60;
}

// Howard Hinnant's days_from_civil and civil_from_days: exact over the whole range, no tables.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years run from March, so a leap day falls at the year's end and shifts no month's offset.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080: 584388 + 135080 - 719468 =
  // 0.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const auto doy = static_cast<unsigned>((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365, so a leap year's last day stays in its own
  // year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

std::optional<ClockTime> UtcClockTime(std::int64_t seconds) {
  constexpr std::int64_t kSecondsPerDay = 86400;
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t inDay = seconds % kSecondsPerDay;
  // Division truncates toward zero, so second -1 gives day 0 and -1; the correction makes it day
  // -1, 23:59:59.
  if (inDay < 0) {
    inDay += kSecondsPerDay;
    --days;
  }
  ClockTime time;
  CivilFromDays(days, time.year, time.month, time.day);
  if (time.year < 0 || time.year > 9999)
    return std::nullopt;
  time.hour = static_cast<int>(inDay / 3600);
  time.minute = static_cast<int>(inDay / 60 % 60);
  time.second = static_cast<int>(inDay % 60);
  return time;
}

ClockTime LocalClockTime(std::time_t moment) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  ClockTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  return time;
}

}  // namespace skerrivel
