// Header-click sorting: per-column alternating direction over the table's own sort.
#include "engine/table/sorting.h"

#include "engine/table/table_order.h"

namespace skerrivel {

SortDirection SortDirections::Toggle(int column) {
  SortDirection& d = direction_[static_cast<std::size_t>(column)];
  // The new direction is stored here and handed back, so the next click on the same column starts
  // from it; other columns keep theirs.
  d = d == SortDirection::kAscending ? SortDirection::kDescending : SortDirection::kAscending;
  return d;
}

std::optional<SortDirection> ToggleClickedColumn(const ResultTable& table,
                                                 SortDirections& directions, int column) {
  // Toggle indexes direction_ without a check, so both upper bounds come first: the table's own
  // columns, then the array's size. A table without columns has valueColumns() 0 and refuses every
  // click, and a refused click flips nothing.
  if (column <= kNumberColumn || column > table.columns().valueColumns() ||
      column > kMostValueColumns)
    return std::nullopt;
  return directions.Toggle(column);
}

bool ClickColumn(ResultTable& table, SortDirections& directions, int column) {
  const std::optional<SortDirection> direction = ToggleClickedColumn(table, directions, column);
  if (!direction)
    return false;
  TableOrder(table).SortRows(column, *direction == SortDirection::kDescending);
  return true;
}

}  // namespace skerrivel
