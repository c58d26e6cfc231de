// Ordering a result table's rows: sorted by a column, cut to the minimum group size, new rows
// placed where a sort puts them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/core/keep_going.h"
#include "engine/table/result_table.h"

namespace skerrivel {

// Reorders the table it is given, which must outlive it. Not thread-safe, like the table;
// SortedOrder only reads, so it may run on another thread while nothing changes the table.
class TableOrder {
 public:
  explicit TableOrder(ResultTable& table) : table_(table) {}

  // Reorders all rows by the column's texts (the count column by number), stable for equal texts.
  void SortRows(int column, bool descending);
  // SortRows in two steps, so that a window can sort on another thread while it keeps painting:
  // the new order (itemData by position) worked out without changing the table (empty when the
  // column does not sort: not 1..valueColumns, or fewer than two rows), then applied with
  // ApplyOrder. Asks keepGoing every few milliseconds of work; nullopt once it said no.
  static std::optional<std::vector<ItemData>> SortedOrder(const ResultTable& table, int column,
                                                          bool descending,
                                                          const KeepGoing& keepGoing = {});
  // Returns the order it replaced (empty when the rows were in appending order, or when order does
  // not fit), so that the caller can free it where that costs nothing.
  std::vector<ItemData> ApplyOrder(std::vector<ItemData> order);
  // Removes the groups counting fewer than minimum records, keeping order. Does nothing when no
  // minimum is set or grouping is off.
  void ApplyMinimumGroupSize(std::optional<int> minimum);
  // Appends the rows of other (not grouped), each new row placed where a stable sort by the
  // column puts it: after the rows it sorts equal to, in the order the rows came. The table may be
  // in any order so long as it is the column's. Returns the new rows' positions, ascending.
  // The new rows are copied (TableReuse::AppendCopiesOf): other is left empty, its memory kept.
  std::vector<std::size_t> InsertRecordsInOrder(ResultTable& other, int column, bool descending);

 private:
  // The plain comparison sort, for tables with more rows than the fast sort's 32-bit items.
  static std::vector<ItemData> SortedOrderByComparison(const ResultTable& table, int column,
                                                       bool byCount, bool descending);
  // Gives the order its entries (0, 1, 2, ...) before it first changes.
  void MaterializeOrder();

  ResultTable& table_;
};

}  // namespace skerrivel
