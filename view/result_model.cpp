// The list's item model over the engine's ResultTable.
#include "view/result_model.h"

#include <limits>
#include <unordered_map>

namespace skerrivel {

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultListModel::BuildColumns(const Rule& rule, const SearchConditions& conditions,
                                   const ColumnWidths& widths, const CodePage& codePage) {
  beginResetModel();
  table_.BuildColumns(rule, conditions, widths, codePage);
  endResetModel();
}

void ResultListModel::ReplaceTable(ResultTable table) {
  beginResetModel();
  table_ = std::move(table);
  endResetModel();
}

void ResultListModel::ApplyOrder(std::vector<std::uint64_t> order) {
  if (order.size() != table_.RowCount())
    return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Where each remembered row goes: one pass over the new order, not a search per row.
  std::unordered_map<std::uint64_t, std::size_t> newRow;
  for (const QModelIndex& index : before)
    newRow.emplace(table_.itemData(static_cast<std::size_t>(index.row())), 0);
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (const auto it = newRow.find(order[p]); it != newRow.end())
      it->second = p;
  }
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    const std::size_t row = newRow.at(table_.itemData(static_cast<std::size_t>(index.row())));
    after.push_back(this->index(static_cast<int>(row), index.column()));
  }
  table_.ApplyOrder(std::move(order));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid())
    return 0;
  // Qt's views count rows in int; a table beyond that shows its first rows only.
  constexpr auto kMaxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());
  return static_cast<int>(std::min(table_.RowCount(), kMaxRows));
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.ColumnCount();
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this || index.row() >= rowCount() ||
      index.column() >= columnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return Display(table_.Cell(static_cast<std::size_t>(index.row()), index.column()));
    default:
      return {};
  }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= table_.ColumnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return Display(table_.column(section).title);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

QString ResultListModel::Display(std::string_view bytes) const {
  return QString::fromStdString(table_.codePage().ToUtf8(bytes));
}

}  // namespace skerrivel
