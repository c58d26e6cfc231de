// Reading the time forms, one character at a time.
#include "engine/time/time_reader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/time/time_bucket.h"

namespace skerrivel {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kJapaneseMarks[] = {"年", "月", "日", "時", "分", "秒"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trimmed(std::string_view value) {
  while (!value.empty() && IsBlank(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back()))
    value.remove_suffix(1);
  return value;
}

// A position in a value and the small steps the forms are read in; each step either takes what it
// names and moves on, or takes nothing. marks: 年 月 日 時 分 秒 in the value's code page.
class TimeCursor {
 public:
  TimeCursor(std::string_view text, const std::string* marks) : text_(text), marks_(marks) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  // How many digits follow.
  std::size_t DigitsAhead() const {
    std::size_t n = 0;
    while (pos_ + n < text_.size() && IsDigit(text_[pos_ + n]))
      ++n;
    return n;
  }

  // Between fewest and most digits (as many as there are, up to most) as a number.
  std::optional<int> Number(std::size_t fewest, std::size_t most) {
    const std::size_t ahead = DigitsAhead();
    if (ahead < fewest || ahead > most)
      return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < ahead; ++i)
      value = value * 10 + (text_[pos_ + i] - '0');
    pos_ += ahead;
    return value;
  }
  // Exactly count digits, whatever follows them, as a number.
  std::optional<int> Exactly(std::size_t count) {
    if (DigitsAhead() < count)
      return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
      value = value * 10 + (text_[pos_ + i] - '0');
    pos_ += count;
    return value;
  }
  bool Take(char c) {
    if (Peek() != c)
      return false;
    ++pos_;
    return true;
  }
  bool Take(std::string_view bytes) {
    if (bytes.empty() || text_.substr(pos_, bytes.size()) != bytes)
      return false;
    pos_ += bytes.size();
    return true;
  }
  bool TakeMark(int mark) { return Take(marks_[mark]); }
  // One or more blanks.
  bool TakeBlanks() {
    const std::size_t start = pos_;
    while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
      ++pos_;
    return pos_ > start;
  }
  // An English month's three letters, any case; 1..12.
  std::optional<int> MonthName() {
    if (pos_ + 3 > text_.size())
      return std::nullopt;
    for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
      const std::string_view name = kMonthNames[m];
      if (Lower(text_[pos_]) == name[0] && Lower(text_[pos_ + 1]) == name[1] &&
          Lower(text_[pos_ + 2]) == name[2]) {
        pos_ += 3;
        return static_cast<int>(m) + 1;
      }
    }
    return std::nullopt;
  }
  // A decimal fraction after "." or ",": read and dropped, buckets being no finer than minutes.
  void SkipFraction() {
    if ((Peek() == '.' || Peek() == ',') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
      ++pos_;
      pos_ += DigitsAhead();
    }
  }
  // "HH:MM" with ":SS" and a fraction if there; fewestHourDigits 1 lets "9:15" through.
  bool ClockDigits(ClockTime& time, std::size_t fewestHourDigits, bool secondsRequired) {
    const auto hour = Number(fewestHourDigits, 2);
    if (!hour || !Take(':'))
      return false;
    const auto minute = Number(2, 2);
    if (!minute)
      return false;
    time.hour = *hour;
    time.minute = *minute;
    time.second = 0;
    if (Take(':')) {
      const auto second = Number(2, 2);
      if (!second)
        return false;
      time.second = *second;
      SkipFraction();
    } else if (secondsRequired) {
      return false;
    }
    return true;
  }
  // A zone, if one follows (after at most one blank): "Z", "+09:00", "+0900" or "+09". false when
  // something follows that is no zone.
  bool OptionalZone(std::optional<int>& zone) {
    const std::size_t start = pos_;
    Take(' ');
    if (Take('Z') || Take('z')) {
      zone = 0;
      return true;
    }
    const char sign = Peek();
    if (sign != '+' && sign != '-') {
      pos_ = start;
      return true;
    }
    ++pos_;
    const auto hours = Exactly(2);
    if (!hours)
      return Rewound(start);
    int minutes = 0;
    const bool colon = Take(':');
    if (colon || DigitsAhead() > 0) {
      const auto m = Exactly(2);
      if (!m)
        return Rewound(start);
      minutes = *m;
    }
    if (*hours > 23 || minutes > 59)
      return Rewound(start);
    zone = (sign == '-' ? -1 : 1) * (*hours * 60 + minutes);
    return true;
  }

 private:
  bool Rewound(std::size_t start) {
    pos_ = start;
    return false;
  }

  std::string_view text_;
  const std::string* marks_;
  std::size_t pos_ = 0;
};

std::optional<WrittenTime> Valid(const WrittenTime& time) {
  if (!IsValidClockTime(time.clock))
    return std::nullopt;
  return time;
}

// The forms of a four-digit year, a separator and a date, then a clock, a fraction and a zone if
// there: "2026-12-01" then "T09:15:02" or " 09:15:02"; "2026/12/01 09:15:02", with one or two
// digits for the month, the day and the hour and blanks before the clock.
struct DateForm {
  char separator;
  std::size_t fewestDigits;  // of the month, the day and the hour
  bool isoClockMark;         // "T", "t" or one space before the clock, else one or more blanks
};
constexpr DateForm kDateForms[] = {{'-', 2, true}, {'/', 1, false}};

// The rest of the form after the year and its separator.
std::optional<WrittenTime> ReadDate(TimeCursor& at, int year, const DateForm& form) {
  WrittenTime time;
  time.clock.year = year;
  const auto month = at.Number(form.fewestDigits, 2);
  if (!month || !at.Take(form.separator))
    return std::nullopt;
  const auto day = at.Number(form.fewestDigits, 2);
  if (!day)
    return std::nullopt;
  time.clock.month = *month;
  time.clock.day = *day;
  if (at.AtEnd())
    return Valid(time);
  const bool clockMark =
      form.isoClockMark ? at.Take('T') || at.Take('t') || at.Take(' ') : at.TakeBlanks();
  if (!clockMark || !at.ClockDigits(time.clock, form.fewestDigits, false) ||
      !at.OptionalZone(time.zoneMinutes) || !at.AtEnd())
    return std::nullopt;
  return Valid(time);
}

}  // namespace

std::string ZoneText(int zoneMinutes) {
  if (zoneMinutes == 0)
    return "UTC";
  const int magnitude = std::abs(zoneMinutes);
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", zoneMinutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

TimeReader::TimeReader(const CodePage& codePage, const ClockTime& yearFrom) : yearFrom_(yearFrom) {
  for (int mark = 0; mark < kMarks; ++mark) {
    // Every code page here holds these characters; an empty mark would never match.
    marks_[mark] = codePage.FromUtf8(kJapaneseMarks[mark]).value_or(std::string());
  }
}

std::optional<WrittenTime> TimeReader::Read(std::string_view value) const {
  value = Trimmed(value);
  if (value.empty())
    return std::nullopt;
  TimeCursor at(value, marks_);
  const char first = at.Peek();

  if (!IsDigit(first)) {
    // Syslog: "Dec  1 09:15:02", the year from the file's time.
    WrittenTime time;
    const auto month = at.MonthName();
    if (!month || !at.TakeBlanks())
      return std::nullopt;
    const auto day = at.Number(1, 2);
    if (!day || !at.TakeBlanks() || !at.ClockDigits(time.clock, 2, true) || !at.AtEnd())
      return std::nullopt;
    time.clock.year = yearFrom_.year;
    time.clock.month = *month;
    time.clock.day = *day;
    // A February 29 counts as March 1 here: one not yet reached this year is last year's.
    constexpr std::int64_t kMinutesPerDay = 24 * 60;
    if (MinuteOf(time.clock) > MinuteOf(yearFrom_) + kMinutesPerDay)
      --time.clock.year;
    return Valid(time);
  }

  const std::size_t digits = at.DigitsAhead();
  if (digits == 10 || digits == 13) {
    // Epoch seconds (2001-09-09 to 2286) or milliseconds, with a fraction if there.
    const std::string_view number = value.substr(0, digits);
    std::int64_t count = 0;
    for (const char c : number)
      count = count * 10 + (c - '0');
    TimeCursor rest(value.substr(digits), marks_);
    rest.SkipFraction();
    if (!rest.AtEnd())
      return std::nullopt;
    const std::optional<ClockTime> utc = UtcClockTime(digits == 13 ? count / 1000 : count);
    if (!utc)
      return std::nullopt;
    return WrittenTime{*utc, 0};
  }
  if (digits == 4) {
    const int year = *at.Number(4, 4);
    for (const DateForm& form : kDateForms) {
      if (at.Take(form.separator))
        return ReadDate(at, year, form);
    }
    if (at.TakeMark(kYear)) {
      // "2026年12月1日", then "9時15分" (seconds "2秒" if there) or "9:15:02".
      WrittenTime time;
      time.clock.year = year;
      const auto month = at.Number(1, 2);
      if (!month || !at.TakeMark(kMonth))
        return std::nullopt;
      const auto day = at.Number(1, 2);
      if (!day || !at.TakeMark(kDay))
        return std::nullopt;
      time.clock.month = *month;
      time.clock.day = *day;
      at.TakeBlanks();
      if (at.AtEnd())
        return Valid(time);
      const auto hour = at.Number(1, 2);
      if (!hour)
        return std::nullopt;
      time.clock.hour = *hour;
      if (at.TakeMark(kHour)) {
        const auto minute = at.Number(1, 2);
        if (!minute || !at.TakeMark(kMinute))
          return std::nullopt;
        time.clock.minute = *minute;
        if (!at.AtEnd()) {
          const auto second = at.Number(1, 2);
          if (!second || !at.TakeMark(kSecond))
            return std::nullopt;
          time.clock.second = *second;
        }
      } else {
        if (!at.Take(':'))
          return std::nullopt;
        const auto minute = at.Number(2, 2);
        if (!minute)
          return std::nullopt;
        time.clock.minute = *minute;
        if (at.Take(':')) {
          const auto second = at.Number(2, 2);
          if (!second)
            return std::nullopt;
          time.clock.second = *second;
          at.SkipFraction();
        }
      }
      if (!at.AtEnd())
        return std::nullopt;
      return Valid(time);
    }
    return std::nullopt;
  }
  if (digits == 1 || digits == 2) {
    // The web server's "01/Dec/2026:09:15:02 +0900".
    WrittenTime time;
    const auto day = at.Number(1, 2);
    if (!at.Take('/'))
      return std::nullopt;
    const auto month = at.MonthName();
    if (!month || !at.Take('/'))
      return std::nullopt;
    const auto year = at.Number(4, 4);
    if (!year || !at.Take(':') || !at.ClockDigits(time.clock, 2, true) ||
        !at.OptionalZone(time.zoneMinutes) || !at.AtEnd())
      return std::nullopt;
    time.clock.year = *year;
    time.clock.month = *month;
    time.clock.day = *day;
    return Valid(time);
  }
  return std::nullopt;
}

}  // namespace skerrivel
