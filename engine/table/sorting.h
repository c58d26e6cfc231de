// Header-click sorting: which way a click on a column sorts, alternating per column.
#pragma once

#include <array>
#include <optional>

#include "engine/table/result_table.h"

namespace skerrivel {

enum class SortDirection : int { kAscending = 1, kDescending = 2 };

// The direction each value column (1..kMostValueColumns) was last sorted in. Program-wide, never
// reset or saved; every column starts ascending, so its first click sorts descending.
class SortDirections {
 public:
  SortDirections() { direction_.fill(SortDirection::kAscending); }
  // Flips the column's direction and returns the new one. column must be a value column.
  SortDirection Toggle(int column);
  SortDirection Get(int column) const { return direction_[static_cast<std::size_t>(column)]; }

 private:
  std::array<SortDirection, kMostValueColumns + 1> direction_{};  // by column
};

// The direction a header click on column sorts in: nothing for "No" (0) or a column that does
// not exist; otherwise the column's direction flips and the new one is returned.
std::optional<SortDirection> ToggleClickedColumn(const ResultTable& table,
                                                 SortDirections& directions, int column);

// A header click on column: ToggleClickedColumn, then the rows are sorted that way and "No" reads
// 1..n from the top again. Returns whether it sorted.
bool ClickColumn(ResultTable& table, SortDirections& directions, int column);

}  // namespace skerrivel
