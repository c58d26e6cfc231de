// What the chart panel draws, made on the chart's own thread from the list's counts: the records
// over time at the unit asked for, the largest groups, and how to name the columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/tally/chart_counts.h"
#include "engine/tally/time_series.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// The automatic unit is the finest whose buckets number at most this many; a unit asked for may
// have up to kMostBuckets.
inline constexpr std::uint64_t kAutomaticMostBuckets = 200;
inline constexpr std::uint64_t kMostBuckets = 5000;

// The list's code page and its key columns' titles (column 1 first), to name what the chart shows.
struct ChartLabels {
  CodePage codePage;
  std::vector<std::string> titles;
};

struct ChartPicture {
  bool hasRows = false;
  ChartColumns columns;
  ChartLabels labels;
  // Over time, with columns.time: the unit asked for (none: automatic) and the one shown; the
  // series, unless it would take more than kMostBuckets buckets.
  std::optional<TimeUnit> unitAsked;
  TimeUnit unit = TimeUnit::kHour;
  std::uint64_t bucketsSpanned = 0;
  std::optional<TimeSeries> series;
  std::uint64_t notTimes = 0;
  // The largest groups, while grouping.
  LargestGroups largest;
};

}  // namespace skerrivel
