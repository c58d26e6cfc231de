// The list's item model: adapts the engine's ResultTable to Qt's views without copying a row.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <vector>
#include "engine/table/result_table.h"
#include "engine/tally/largest_groups.h"

namespace skerrivel {

// How the rows shown are sorted: by a value column, in a direction.
struct ShownSort {
  int column = 0;
  bool descending = false;
};

// The roles beyond the cells' texts: the count cell's bar, a double from 0 to 1 (the count against
// the largest shown), and its share of all records counted, a double from 0 to 1. Only a grouped
// table's count cells have them, once the scale is set.
inline constexpr int kCountOfLargestRole = Qt::UserRole + 1;
inline constexpr int kCountShareRole = Qt::UserRole + 2;

// Owns the one ResultTable of the window. User-interface thread only: a pick-up fills a table of
// its own elsewhere and hands it over through ReplaceTable.
class ResultListModel : public QAbstractTableModel {
 public:
  explicit ResultListModel(QObject* parent = nullptr);

  const ResultTable& table() const { return table_; }

  // New columns for the rule and conditions, no rows.
  void BuildColumns(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage);
  // Takes over a table that a pick-up filled. Here and in BuildColumns the old table is let go
  // in constant time and freed on another thread.
  void ReplaceTable(ResultTable table);
  // Rows whose records came after the others' (not grouped): at the end, or each where sort puts
  // it. The selection and the current row stay on their rows. The rows are copied: their table
  // comes back emptied, its memory kept, to be filled again.
  [[nodiscard]] ResultTable AddRows(ResultTable rows, std::optional<ShownSort> sort);
  // The groups as they stand now, a table of the same groups and more (counts grown, new groups
  // in); the selection and the current row stay on their groups. Returns the table replaced, to
  // be filled again or let go off this thread.
  [[nodiscard]] ResultTable ReplaceGroups(ResultTable groups);
  // The largest count and the records counted, for the count cells' bars and shares; worked out
  // where the table was filled. A new table has none until it is set. Repaints the count cells.
  void SetCountScale(CountScale scale);
  const CountScale& countScale() const { return scale_; }
  // At the end of the program: the rows are left for the system to take back with the process.
  void LeaveRowsToProcessExit();

  // A new order of the rows in three steps, so that only the last, which takes no longer than the
  // selection is big, runs on the user-interface thread: the itemData of the rows that the
  // selection and the current row hold on to (here), where the new order puts them (anywhere),
  // and the switch to the new order, the selection and current row following their rows (here).
  std::vector<ItemData> HeldItems() const;
  static std::vector<std::size_t> PositionsIn(const std::vector<ItemData>& order,
                                              const std::vector<ItemData>& items);
  void ApplyOrder(std::vector<ItemData> order, const std::vector<ItemData>& heldItems,
                  const std::vector<std::size_t>& heldPositions);
  // All three at once: the new order given as itemData by position (TableOrder::SortedOrder).
  void ApplyOrder(std::vector<ItemData> order);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QString Display(std::string_view bytes) const;
  // groups holds the groups shown, in the order shown (their counts may differ).
  bool SameGroupsInSameOrder(const ResultTable& groups) const;

  ResultTable table_;
  CountScale scale_;
};

}  // namespace skerrivel
