// The list's item model over the engine's ResultTable.
#include "view/result_model.h"

#include <limits>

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

bool ResultListModel::ClickColumn(int column, SortDirections& directions) {
  if (column < 1 || column >= table_.ColumnCount())
    return false;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<std::uint64_t> items;
  items.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& index : before)
    items.push_back(table_.itemData(static_cast<std::size_t>(index.row())));
  const bool sorted = skerrivel::ClickColumn(table_, directions, column);
  // Selection and current row follow their rows to the new positions.
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const auto row = table_.FindRowByItemData(items[static_cast<std::size_t>(i)]);
    after.push_back(row ? index(static_cast<int>(*row), before[i].column()) : QModelIndex());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return sorted;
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
