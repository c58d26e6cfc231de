// The rows of the result list: "No", one cell per shown key, "count" while grouping. The only copy
// of the rows in the program; the window's model and the CSV export read it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/counted.h"
#include "engine/core/keep_going.h"
#include "engine/table/table_columns.h"

namespace skerrivel {

// The index a row got when it was appended (0 for the first row of a run). It stays with the row
// when rows are reordered, so it names a row whatever its position.
using ItemData = Counted<struct ItemDataTag, std::uint64_t>;

// Owns its rows, and is what reads them. It is filled by a TableFiller, put in order by a
// TableOrder, and its memory kept for the next rows by a TableReuse; nothing else changes it.
// Not thread-safe: one thread fills it (a pick-up may fill a fresh table off the user-interface
// thread), then it is handed over and only that thread reads or changes it; several threads may
// read it at once while nothing changes it.
// Rows are addressed by position (0 = top, the order shown) or by itemData, the index a row got
// when it was appended, which stays with it when rows are reordered.
class ResultTable {
 public:
  // No columns and no rows.
  ResultTable();
  explicit ResultTable(TableColumns columns);
  ~ResultTable();
  ResultTable(ResultTable&&) noexcept;
  ResultTable& operator=(ResultTable&&) noexcept;

  const TableColumns& columns() const { return columns_; }
  // An empty table with the same columns.
  ResultTable WithSameColumns() const { return ResultTable(columns_); }

  std::size_t RowCount() const { return rowCount_; }
  std::int64_t lastRow() const { return static_cast<std::int64_t>(rowCount_) - 1; }
  // The value cell of a key column (1..valueColumns, not "count"); empty for a row or column that
  // does not exist. Points into the table: valid until the table changes.
  std::string_view KeyCell(std::size_t row, int column) const;
  // The value cells of a row's key columns, in column order, read in one pass over the row (for
  // readers of whole rows); returns how many there are. Valid until the table changes.
  std::size_t KeyCells(std::size_t row, std::array<std::string_view, kKeyCount>& cells) const;
  std::uint64_t Count(std::size_t row) const;
  // Any cell as text: "No", a key value, or the count in decimal; empty when out of range.
  std::string Cell(std::size_t row, int column) const;

  ItemData itemData(std::size_t row) const { return ItemData{ItemOf(row)}; }
  std::optional<std::size_t> FindRowByItemData(ItemData itemData) const;
  // Hints that the row at position row will be read soon. After a sort rows sit in random places,
  // and readers going through all rows wait on memory unless they ask ahead: call it for a row
  // about 16 positions ahead (fetches where its cells lie) and again about 8 ahead (the cells).
  void PrefetchRow(std::size_t row, bool cells) const;

  // Bytes held by the table, for the memory figures of the benchmarks.
  std::size_t MemoryBytes() const;

 private:
  // The only ones that change a table, each for its own job.
  friend class TableFiller;
  friend class TableOrder;
  friend class TableReuse;
  friend class ParallelGroupMerge;
  // In result_table_storage.h: the rows' cells and counts, and the group index beside them.
  struct Storage;

  // itemData(row) as the number the storage is indexed by.
  std::uint64_t ItemOf(std::size_t row) const { return inAppendOrder_ ? row : order_[row].value(); }

  TableColumns columns_;
  // Until a sort or a minimum group size reorders them, rows stand in the order they were added
  // and order_ stays empty: 8 bytes per row not spent on the common case.
  bool inAppendOrder_ = true;
  std::size_t rowCount_ = 0;
  std::vector<ItemData> order_;  // position -> itemData, once not in appending order
  std::unique_ptr<Storage> storage_;

  // The filling side's (TableFiller's): whether a table filled only to be merged may keep its
  // records, whether its groups are many (asked once per record, so kept apart from the storage),
  // and what long work inside a record's counting asks.
  bool mayKeepRecords_ = false;
  bool groupsAreMany_ = false;
  const KeepGoing* keepGoing_ = nullptr;
};

}  // namespace skerrivel
