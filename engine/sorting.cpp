// Header-click sorting: per-column alternating direction over the table's own sort.
#include "engine/sorting.h"

#include "engine/mbcs_compare.h"

namespace skerrivel {

// The column indexes the array unchecked, so callers bound it first, as ToggleClickedColumn does;
// slot 0 goes unused.
SortDirection SortDirections::Toggle(int column) {
  SortDirection& d = direction_[static_cast<std::size_t>(column)];
  d = d == SortDirection::kAscending ? SortDirection::kDescending : SortDirection::kAscending;
  return d;
}

// Text order puts "9" after "10"; padded to equal width, the first differing digit decides. The
// largest 64-bit count has exactly 20 digits, so the subtraction cannot wrap below zero.
std::string CountSortText(std::uint64_t count) {
  std::string digits = std::to_string(count);
  return std::string(20 - digits.size(), '0') + digits;
}

int CompareRows(const ResultTable& table, std::uint64_t itemA, std::uint64_t itemB, int column,
                SortDirection direction) {
  const auto rowA = table.FindRowByItemData(itemA);
  const auto rowB = table.FindRowByItemData(itemB);
  int r = 0;
  // An item that no longer has a row leaves r at 0, so the pair compares as equal in either
  // direction.
  if (rowA && rowB) {
    // While grouping, the last value column holds the counts.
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
  // The bound of 7 is the size of the direction table: a column past it is refused even when the
  // table has it.
  if (column < 1 || column > table.valueColumns() || column >= 7)
    return std::nullopt;
  return directions.Toggle(column);
}

std::optional<std::vector<std::uint64_t>> SortedOrderUnlessStopped(const ResultTable& table,
                                                                   int column, bool descending,
                                                                   const SortStop& stop) {
  const std::size_t rows = table.RowCount();
  // An empty order means there is nothing to rearrange; nullopt is kept for a sort that was
  // stopped.
  if (column < 1 || column > table.valueColumns() || rows < 2)
    return std::vector<std::uint64_t>{};
  // Entries name rows by 32-bit position; beyond that the table's own sort, which cannot stop.
  if (rows > UINT32_MAX)
    return table.SortedOrder(column, descending);
  const bool byCount = table.column(column).kind == ColumnKind::kCount;
  const auto cellOf = [&](std::uint32_t row) { return table.KeyCell(row, column); };
  constexpr std::size_t kRowsPerCheck = std::size_t{1} << 16;
  const auto stopped = [&] { return stop && stop(); };

  // Keys in the rows' present order: the radix sort keeps that order among equal keys, which is
  // what makes the sort stable in both directions.
  std::vector<TextSortEntry> entries(rows);
  for (std::size_t p = 0; p < rows; ++p) {
    // Asked at p = 65535, 131071 and so on, so filling the keys of a smaller table never calls
    // stop.
    if (p % kRowsPerCheck == kRowsPerCheck - 1 && stopped())
      return std::nullopt;
    TextSortEntry& entry = entries[p];
    entry.item = static_cast<std::uint32_t>(p);
    if (byCount)
      entry.key = table.Count(p);
    else
      entry.key = OrderedFormKey(cellOf(entry.item), 0, table.codePage(), entry.length);
    // Complementing reverses the key order (5 < 9, but ~5 > ~9) while equal keys stay equal, so
    // ties can still keep their present order.
    if (descending)
      entry.key = ~entry.key;
  }
  {
    // The block frees the scratch entries before the order is allocated, which holds down peak
    // memory.
    std::vector<TextSortEntry> scratch(rows);
    if (!StableTextSort(entries.data(), scratch.data(), rows, cellOf, table.codePage(), descending,
                        stop))
      return std::nullopt;
  }
  std::vector<std::uint64_t> order(rows);
  // Entries carry row positions, which mean something only while the table's rows stay put, so
  // they are turned into itemData here.
  for (std::size_t p = 0; p < rows; ++p)
    order[p] = table.itemData(entries[p].item);
  return order;
}

bool ClickColumn(ResultTable& table, SortDirections& directions, int column) {
  // A refused column returns before any change, leaving both its direction and the rows as they
  // were.
  const std::optional<SortDirection> direction = ToggleClickedColumn(table, directions, column);
  if (!direction)
    return false;
  table.SortRows(column, *direction == SortDirection::kDescending);
  return true;
}

}  // namespace skerrivel
