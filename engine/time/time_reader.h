// Times read from picked-up values in the forms logs and reports write them: ISO 8601 (with or
// without "T", fractions, a zone), "2026/12/01 09:15:02", "2026年12月1日 9時15分", the web
// server's "01/Dec/2026:09:15:02 +0900", syslog's "Dec  1 09:15:02" and epoch seconds or
// milliseconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/text/code_page.h"
#include "engine/time/clock_time.h"

namespace skerrivel {

struct WrittenTime {
  // As written: a zone is kept beside it, never applied.
  ClockTime clock;
  // The zone written with the time, in minutes east of UTC; none when the value names none.
  // Epoch numbers count from UTC midnight, so they read as UTC.
  std::optional<int> zoneMinutes;
};

// "UTC+09:00", "UTC-05:30", "UTC".
std::string ZoneText(int zoneMinutes);

// Immutable after construction; safe to share between threads.
class TimeReader {
 public:
  // The Japanese form is read in the bytes of codePage. Syslog writes no year: a syslog time
  // takes yearFrom's year (the file's time: its last line was written then), or the year before
  // when it would otherwise lie more than a day after yearFrom, as December's lines do in a file
  // written to in January.
  TimeReader(const CodePage& codePage, const ClockTime& yearFrom);

  // The time the whole value (blanks at its ends aside) writes; nullopt when it is not a time or
  // names a day or time that does not exist (month 13, 24:00, February 30).
  std::optional<WrittenTime> Read(std::string_view value) const;

  const ClockTime& yearFrom() const { return yearFrom_; }

 private:
  // 年 月 日 時 分 秒 in the code page's bytes.
  enum JapaneseMark { kYear, kMonth, kDay, kHour, kMinute, kSecond, kMarks };

  std::string marks_[kMarks];
  ClockTime yearFrom_;
};

}  // namespace skerrivel
