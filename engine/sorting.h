// Sorting the result table by a column: the comparison and the per-column direction table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_table.h"
#include "engine/text_sort.h"

namespace skerrivel {

enum class SortDirection : int { kAscending = 1, kDescending = 2 };

// The direction each value column (1..6) was last sorted in. Program-wide, never reset or saved;
// every column starts ascending, so its first click sorts descending.
class SortDirections {
 public:
  SortDirections() { direction_.fill(SortDirection::kAscending); }
  // Flips the column's direction and returns the new one. column must be 1..6.
  SortDirection Toggle(int column);
  SortDirection Get(int column) const { return direction_[static_cast<std::size_t>(column)]; }

 private:
  std::array<SortDirection, 7> direction_{};
};

// A count as the text it is compared as: decimal, padded on the left with zeros to 20 digits (the
// widest 64-bit count), so that text order is number order.
std::string CountSortText(std::uint64_t count);

// Compares the rows carrying itemData a and b by the column's text (the count column by number),
// negated for descending: negative, 0 or positive.
int CompareRows(const ResultTable& table, std::uint64_t itemA, std::uint64_t itemB, int column,
                SortDirection direction);

// The direction a header click on column sorts in: nothing for "No" (0) or a column that does
// not exist; otherwise the column's direction flips and the new one is returned.
std::optional<SortDirection> ToggleClickedColumn(const ResultTable& table,
                                                 SortDirections& directions, int column);

// The order a sort by column puts the rows in (itemData by position, as ResultTable::SortedOrder
// gives it: empty when the column does not sort), worked out without changing the table, so that
// it can run off the window's thread while the table is only read. stop is asked every few
// milliseconds of work; nullopt when it answered true.
std::optional<std::vector<std::uint64_t>> SortedOrderUnlessStopped(const ResultTable& table,
                                                                   int column, bool descending,
                                                                   const SortStop& stop);

// A header click on column: ToggleClickedColumn, then the rows are sorted that way and "No" reads
// 1..n from the top again. Returns whether it sorted.
bool ClickColumn(ResultTable& table, SortDirections& directions, int column);

}  // namespace skerrivel
