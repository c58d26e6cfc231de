// A date and time of day as a log writes it: no zone applied, so that a record counts in the hour
// its own clock showed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace skerrivel {

struct ClockTime {
  int year = 1970;  // 0..9999
  int month = 1;    // 1..12
  int day = 1;      // 1..the month's last
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..60, 60 being a leap second

  friend bool operator==(const ClockTime&, const ClockTime&) = default;
  friend auto operator<=>(const ClockTime&, const ClockTime&) = default;
};

// Whether the fields name a day and a time that exist: month 13, February 30 and 24:00 do not.
bool IsValidClockTime(const ClockTime& time);
int DaysInMonth(int year, int month);

// Days since 1970-01-01 of a date (negative before), in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day);
// The date of a day counted so.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// Seconds since 1970-01-01 00:00 UTC as the clock time there; nullopt beyond year 9999.
std::optional<ClockTime> UtcClockTime(std::int64_t seconds);
// The system's local clock time of a moment, as a file's time is read against the clock times of
// the lines in it.
ClockTime LocalClockTime(std::time_t moment);

}  // namespace skerrivel
