// Telling the chart's columns and counting for it.
#include "engine/tally/chart_counts.h"

#include <algorithm>

namespace skerrivel {

// Chooses what the chart reads from a table and then counts it. FindChartColumns judges the key
// columns by a sample of rows, and CountForChart takes such a choice and goes through the table
// for the time tally, the largest groups, or both.
ChartColumns FindChartColumns(const TableRows& rows, const TimeReader& reader) {
  ChartColumns columns;
  columns.grouping = rows.Grouping();
  const std::size_t count = rows.RowCount();
  const std::size_t sampled = std::min(count, kRowsSampled);
  for (int column = 1; column <= rows.KeyColumns() && !columns.time; ++column) {
    std::size_t values = 0;
    std::size_t times = 0;
    for (std::size_t i = 0; i < sampled; ++i) {
      // Spreads the sample evenly: of 1000 rows, i = 1 reads row 3 and i = 255 row 996. With 256
      // rows or fewer, each row is read once.
      const std::string_view value = rows.ComparedCell(i * count / sampled, column);
      if (value.empty())
        continue;
      ++values;
      times += reader.Read(value) ? 1 : 0;
    }
    // Needs more than half of the non-empty values: 3 times among 5 pass, 2 among 4 do not.
    if (values > 0 && times * 2 > values)
      columns.time = TimeColumns{column, std::nullopt};
  }
  if (columns.time && columns.grouping) {
    for (int column = 1; column <= rows.KeyColumns(); ++column) {
      if (column != columns.time->time) {
        columns.time->split = column;
        break;
      }
    }
  }
  return columns;
}

std::optional<ChartCounts> CountForChart(const TableRows& rows, const ChartColumns& columns,
                                         const TimeReader& reader, bool spread,
                                         const std::function<bool()>& keepGoing) {
  ChartCounts counts;
  counts.columns = columns;
  if (columns.time) {
    counts.time = TallyTimes(rows, *columns.time, reader, spread, keepGoing);
    // A stopped tally gives up the whole result, so the caller never gets partial counts.
    if (!counts.time)
      return std::nullopt;
  }
  if (columns.grouping)
    counts.largest = FindLargestGroups(rows);
  return counts;
}

}  // namespace skerrivel
