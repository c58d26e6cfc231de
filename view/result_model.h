// The list's item model: adapts the engine's ResultTable to Qt's views without copying a row.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>
#include "engine/result_table.h"

namespace skerrivel {

// Owns the one ResultTable of the window. User-interface thread only: a pick-up fills a table of
// its own elsewhere and hands it over through ReplaceTable.
class ResultListModel : public QAbstractTableModel {
 public:
  explicit ResultListModel(QObject* parent = nullptr);

  const ResultTable& table() const { return table_; }

  // New columns for the rule and conditions, no rows.
  void BuildColumns(const Rule& rule, const SearchConditions& conditions,
                    const ColumnWidths& widths, const CodePage& codePage);
  // Takes over a table that a pick-up filled.
  void ReplaceTable(ResultTable table);
  // Puts the rows in a new order (itemData by position, from ResultTable::SortedOrder); the
  // selection and the current row follow their rows.
  void ApplyOrder(std::vector<std::uint64_t> order);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QString Display(std::string_view bytes) const;

  ResultTable table_;
};

}  // namespace skerrivel
