// Steps and labels of the chart's axes.
#include "view/chart_axis.h"

#include <array>
#include <cstdio>
#include <vector>

namespace skerrivel {
namespace {

// The steps labels may go by, finest first; past the last, it doubles.
const std::vector<std::int64_t>& NaturalSteps(TimeUnit unit) {
  // LabelStep takes the first entry that is wide enough and doubles the last one, so each list
  // must stay ascending and not empty. Here 1440 is a day and 10080 a week.
  static const std::vector<std::int64_t> minutes = {1,   2,   5,   10,  15,   30,   60,
                                                    120, 180, 360, 720, 1440, 2880, 10080};
  static const std::vector<std::int64_t> hours = {1, 2, 3, 6, 12, 24, 48, 168, 336};
  static const std::vector<std::int64_t> days = {1, 2, 7, 14, 28};
  static const std::vector<std::int64_t> months = {1, 2, 3, 6, 12, 24, 60, 120};
  switch (unit) {
    case TimeUnit::kMinute:
      return minutes;
    case TimeUnit::kHour:
      return hours;
    case TimeUnit::kDay:
      return days;
    case TimeUnit::kMonth:
      return months;
  }
  // Reached only by a value outside the enumeration, which is then treated as minutes.
  return minutes;
}

}  // namespace

std::uint64_t CountStep(std::uint64_t largest, int mostLines) {
  // Both inputs are raised to at least 1, so the search always has a line to place and a limit it
  // can meet.
  const std::uint64_t top = largest == 0 ? 1 : largest;
  const auto lines = static_cast<std::uint64_t>(mostLines < 1 ? 1 : mostLines);
  for (std::uint64_t power = 1;; power *= 10) {
    for (const std::uint64_t times : {1, 2, 5}) {
      const std::uint64_t step = times * power;
      // The division rounds up, so a last, partly used step counts as a line. For largest 37 and
      // mostLines 4, steps 1, 2 and 5 need 37, 19 and 8 lines; step 10 needs 4 and is returned.
      if ((top + step - 1) / step <= lines)
        return step;
    }
  }
}

std::int64_t LabelStep(TimeUnit unit, double bucketWidth, double minGap) {
  const std::vector<std::int64_t>& steps = NaturalSteps(unit);
  for (const std::int64_t step : steps) {
    // With buckets 3 pixels wide and minGap 50, a step of 15 minutes gives 45 pixels and fails, 30
    // gives 90 and is taken.
    if (static_cast<double>(step) * bucketWidth >= minGap)
      return step;
  }
  std::int64_t step = steps.back();
  // Needs a bucketWidth above zero, or doubling would never reach the gap. Months at 0.1 pixels
  // with minGap 50 go from 120 up to 960.
  while (static_cast<double>(step) * bucketWidth < minGap)
    step *= 2;
  return step;
}

std::string BucketLabel(std::int64_t bucket, TimeUnit unit) {
  const ClockTime start = BucketStart(bucket, unit);
  char text[16];
  switch (unit) {
    case TimeUnit::kMinute:
    case TimeUnit::kHour:
      std::snprintf(text, sizeof text, "%02d:%02d", start.hour, start.minute);
      break;
    case TimeUnit::kDay:
      std::snprintf(text, sizeof text, "%02d-%02d", start.month, start.day);
      break;
    case TimeUnit::kMonth:
      std::snprintf(text, sizeof text, "%02d", start.month);
      break;
  }
  return text;
}

std::string BucketContext(std::int64_t bucket, TimeUnit unit) {
  const ClockTime start = BucketStart(bucket, unit);
  char text[16];
  // Buckets of one day, or of one year for the larger units, give equal strings; the chart
  // compares them to see where the context changes.
  if (unit == TimeUnit::kMinute || unit == TimeUnit::kHour)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", start.year, start.month, start.day);
  else
    std::snprintf(text, sizeof text, "%04d", start.year);
  return text;
}

}  // namespace skerrivel
