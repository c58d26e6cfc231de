// What the window's chart shows of a table, counted in one go off the window's thread: the records
// over time when a key column holds times, and the largest groups while grouping.
#pragma once

#include <functional>
#include <optional>

#include "engine/tally/largest_groups.h"
#include "engine/tally/table_access.h"
#include "engine/tally/time_tally.h"
#include "engine/time/time_reader.h"

namespace skerrivel {

// Which columns the chart reads.
struct ChartColumns {
  // None when no key column holds times.
  std::optional<TimeColumns> time;
  bool grouping = false;

  friend bool operator==(const ChartColumns&, const ChartColumns&) = default;
};

// Rows looked at to tell whether a column holds times.
inline constexpr std::size_t kRowsSampled = 256;

// The first key column most of whose values (of up to kRowsSampled rows spread over the table)
// are times, and, while grouping, the first other key column to split the counts by.
ChartColumns FindChartColumns(const TableRows& rows, const TimeReader& reader);

struct ChartCounts {
  ChartColumns columns;
  std::optional<TimeTally> time;  // when columns.time
  LargestGroups largest;          // while grouping
};

// The counts of every row; nullopt when keepGoing (asked on this thread now and then) said no.
std::optional<ChartCounts> CountForChart(const TableRows& rows, const ChartColumns& columns,
                                         const TimeReader& reader, bool spread,
                                         const std::function<bool()>& keepGoing = {});

}  // namespace skerrivel
