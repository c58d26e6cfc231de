// Header-click sorting: per-column alternating direction over the table's own sort.
#include "engine/sorting.h"

#include "engine/mbcs_compare.h"

namespace skerrivel {

SortDirection SortDirections::Toggle(int column) {
  SortDirection& d = direction_[static_cast<std::size_t>(column)];
  d = d == SortDirection::kAscending ? SortDirection::kDescending : SortDirection::kAscending;
  return d;
}

int CompareRows(const ResultTable& table, std::uint64_t itemA, std::uint64_t itemB, int column,
                SortDirection direction) {
  const auto rowA = table.FindRowByItemData(itemA);
  const auto rowB = table.FindRowByItemData(itemB);
  int r = 0;
  if (rowA && rowB) {
    if (table.grouping() && column == table.valueColumns()) {
      const std::uint64_t a = table.Count(*rowA);
      const std::uint64_t b = table.Count(*rowB);
      r = a < b ? -1 : (a > b ? 1 : 0);
    } else {
      r = MbcsCompare(table.KeyCell(*rowA, column), table.KeyCell(*rowB, column), table.codePage());
    }
  }
  return direction == SortDirection::kAscending ? r : -r;
}

bool ClickColumn(ResultTable& table, SortDirections& directions, int column) {
  if (column < 1 || column > table.valueColumns() || column >= 7)
    return false;
  const SortDirection direction = directions.Toggle(column);
  table.SortRows(column, direction == SortDirection::kDescending);
  return true;
}

}  // namespace skerrivel
