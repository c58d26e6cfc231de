// The groups that counted the most records, for the chart of the largest groups, and the scale of
// a grouped table's counts, for the bars in its count cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tally/table_access.h"

namespace skerrivel {

// The largest count among a grouped table's rows and the records they count together; 0 and 0
// for a table that does not group.
struct CountScale {
  std::uint64_t largest = 0;
  std::uint64_t total = 0;

  friend bool operator==(const CountScale&, const CountScale&) = default;
};
CountScale ScaleOfCounts(const TableRows& rows);

struct LargeGroup {
  std::vector<std::string> cells;  // the key cells, as the table holds them
  std::uint64_t count = 0;
};

struct LargestGroups {
  // From the largest; groups of equal counts in the order the list shows them.
  std::vector<LargeGroup> groups;
  // The other groups, and the records they count together.
  std::uint64_t restGroups = 0;
  std::uint64_t restCount = 0;
};

// Groups the chart of the largest groups shows apart; the rest make one bar more.
inline constexpr std::size_t kLargestGroupsShown = 20;

// The most counted groups of a grouped table; none for one that does not group.
LargestGroups FindLargestGroups(const TableRows& rows, std::size_t most = kLargestGroupsShown);

}  // namespace skerrivel
