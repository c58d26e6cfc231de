// Header-click sorting: per-column alternating direction over the table's own sort.
#include "engine/sorting.h"

#include "engine/mbcs_compare.h"

namespace skerrivel {

SortDirection SortDirections::Toggle(int column) {
  SortDirection& d = direction_[static_cast<std::size_t>(column)];
  d = d == SortDirection::kAscending ? SortDirection::kDescending : SortDirection::kAscending;
  return d;
}

std::string CountSortText(std::uint64_t count) {
  std::string digits = std::to_string(count);
  return std::string(20 - digits.size(), '0') + digits;
}

int CompareRows(const ResultTable& table, std::uint64_t itemA, std::uint64_t itemB, int column,
                SortDirection direction) {
  const auto rowA = table.FindRowByItemData(itemA);
  const auto rowB = table.FindRowByItemData(itemB);
  int r = 0;
  if (rowA && rowB) {
    if (table.grouping() && column == table.valueColumns()) {
      r = MbcsCompare(CountSortText(table.Count(*rowA)), CountSortText(table.Count(*rowB)),
                      table.codePage());
    } else {
      r = MbcsCompare(table.KeyCell(*rowA, column), table.KeyCell(*rowB, column), table.codePage());
    }
  }
  return direction == SortDirection::kAscending ? r : -r;
}

std::optional<SortDirection> ToggleClickedColumn(const ResultTable& table,
                                                 SortDirections& directions, int column) {
  if (column < 1 || column > table.valueColumns() || column >= 7)
    return std::nullopt;
  return directions.Toggle(column);
}

bool ClickColumn(ResultTable& table, SortDirections& directions, int column) {
  const std::optional<SortDirection> direction = ToggleClickedColumn(table, directions, column);
  if (!direction)
    return false;
  table.SortRows(column, *direction == SortDirection::kDescending);
  return true;
}

}  // namespace skerrivel
