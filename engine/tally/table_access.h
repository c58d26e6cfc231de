// Every use the tallies make of a result table, in one place: the reads (how many rows, a key cell,
// a row's count, the columns), and the filling of a table of time buckets for the batch command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/rule/rule.h"
#include "engine/rule/value_set.h"
#include "engine/table/result_table.h"
#include "engine/table/table_order.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// Reads a table that nothing changes meanwhile; several threads may read through it at once.
class TableRows {
 public:
  explicit TableRows(const ResultTable& table) : table_(table) {}

  std::size_t RowCount() const { return table_.RowCount(); }
  bool Grouping() const { return table_.columns().grouping(); }
  // The value columns that show a key: 1..KeyColumns().
  int KeyColumns() const { return static_cast<int>(table_.columns().shownKeys().size()); }
  KeyIndex KeyOf(int column) const {
    return table_.columns().shownKeys()[static_cast<std::size_t>(column - 1)];
  }
  // The key column showing key; nullopt when the key has no column.
  std::optional<int> ColumnOf(KeyIndex key) const;
  // The column's title: the key's begin string.
  std::string_view Title(int column) const { return table_.columns().column(column).title; }
  // A key column's cell, valid while the table stays as it is.
  std::string_view Cell(std::size_t row, int column) const { return table_.KeyCell(row, column); }
  // The cell as it is compared and grouped on: without a line end's CR that nothing shows.
  std::string_view ComparedCell(std::size_t row, int column) const {
    return table_.columns().ComparedCell(static_cast<std::size_t>(column - 1), Cell(row, column));
  }
  // The records a row stands for: its count while grouping, else 1.
  std::uint64_t Count(std::size_t row) const { return Grouping() ? table_.Count(row) : 1; }
  // Asks for a row about to be read, as ResultTable::PrefetchRow: where its cells lie some 16 rows
  // ahead, the cells some 8 ahead (a sorted table's rows lie scattered).
  void Prefetch(std::size_t row, bool cells) const { table_.PrefetchRow(row, cells); }
  const CodePage& codePage() const { return table_.columns().codePage(); }

 private:
  const ResultTable& table_;
};

// Fills a table of the same columns as another, grouped as it groups; one thread.
class TableFill {
 public:
  explicit TableFill(const ResultTable& like) : table_(like.WithSameColumns()) {}

  // A record of these values; while grouping counted into its group count times, else a row.
  void Add(const ValueSet& values, std::uint64_t count);
  void ApplyMinimumGroupSize(std::optional<int> minimum) {
    TableOrder(table_).ApplyMinimumGroupSize(minimum);
  }
  ResultTable Take() { return std::move(table_); }

 private:
  ResultTable table_;
};

}  // namespace skerrivel
