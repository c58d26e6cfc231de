// The list's item model over the engine's ResultTable.
#include "view/result_model.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "engine/table/table_order.h"
#include "engine/table/table_reuse.h"
#include "view/table_disposal.h"

namespace skerrivel {

// Serves one ResultTable to Qt's views, turning a cell's bytes into text only when a view asks for
// it. A change is announced either as a reset, an insert or new cell data, or as a layout change
// in which persistent indexes are moved to where their rows went. A layout change keeps one order:
// announce, list the persistent indexes, change the table, hand over the new indexes, close.
// Tables and orders that are replaced are returned to the caller or handed off for disposal, so
// the window's thread need not free them.
ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultListModel::BuildColumns(const Rule& rule, const SearchConditions& conditions,
                                   const CodePage& codePage) {
  ReplaceTable(ResultTable(TableColumns(rule, conditions, codePage)));
}

void ResultListModel::ReplaceTable(ResultTable table) {
  beginResetModel();
  // After the swap the parameter holds the old table. It is handed off only after endResetModel,
  // when the views have been told to drop what they knew of its rows.
  std::swap(table_, table);
  // The old scale belongs to the old counts; until SetCountScale is called again the count cells
  // have no bar or share.
  scale_ = {};
  endResetModel();
  DisposeOffThread(std::move(table));
}

ResultTable ResultListModel::AddRows(ResultTable rows, std::optional<ShownSort> sort) {
  const std::size_t count = rows.RowCount();
  if (count == 0)
    return rows;
  const auto first = static_cast<int>(table_.RowCount());
  // Rows come a batch at a time for as long as following lasts: huge pages would save few faults,
  // and where they come cold (a virtual machine's host took them back) taking the batches into
  // them costs the window's thread far more than into ordinary pages.
  TableReuse(table_).GrowInSmallPages();
  if (!sort) {
    // Qt takes an inclusive last row: 3 rows added to 10 are announced as 10 to 12. The count is
    // not zero here, so last is never below first.
    beginInsertRows({}, first, first + static_cast<int>(count) - 1);
    TableReuse(table_).AppendCopiesOf(rows);
    endInsertRows();
    return rows;
  }
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Listed only after the signal, since a selection model may create persistent indexes in answer
  // to it.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::size_t> placed =
      TableOrder(table_).InsertRecordsInOrder(rows, sort->column, sort->descending);
  // Where each new row went among the old ones: an old row moves down by those placed before it.
  for (std::size_t i = 0; i < placed.size(); ++i)
    placed[i] -= i;
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old : before) {
    const auto row = static_cast<std::size_t>(old.row());
    // Needs placed ascending. New rows at final positions 1 and 3 among three old rows give placed
    // {1, 2} after the subtraction; old rows 0, 1 and 2 then have 0, 1 and 2 new rows before them
    // and move to 0, 2 and 4. upper_bound counts an equal entry too, because that new row stands
    // before the old one.
    const auto moved = std::upper_bound(placed.begin(), placed.end(), row) - placed.begin();
    after.push_back(index(old.row() + static_cast<int>(moved), old.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return rows;
}

// Compares itemData position by position and stops at the first difference; counts are left out,
// so a table in which only they grew still matches.
bool ResultListModel::SameGroupsInSameOrder(const ResultTable& groups) const {
  if (groups.RowCount() != table_.RowCount() || !groups.columns().grouping())
    return false;
  for (std::size_t row = 0; row < table_.RowCount(); ++row) {
    if (groups.itemData(row) != table_.itemData(row))
      return false;
  }
  return true;
}

ResultTable ResultListModel::ReplaceGroups(ResultTable groups) {
  if (SameGroupsInSameOrder(groups)) {
    // Only counts moved: their cells change, nothing is laid out again and the selection stays.
    std::swap(table_, groups);
    const int countColumn = table_.columns().ColumnCount() - 1;
    const auto rows = static_cast<std::size_t>(rowCount());
    // After the swap table_ has the new counts and groups the old ones. Neighbouring changed rows
    // share one signal: counts 5, 3, 3 becoming 5, 4, 6 are announced once, for rows 1 to 2.
    for (std::size_t row = 0; row < rows;) {
      if (table_.Count(row) == groups.Count(row)) {
        ++row;
        continue;
      }
      const std::size_t first = row;
      while (row < rows && table_.Count(row) != groups.Count(row))
        ++row;
      emit dataChanged(index(static_cast<int>(first), countColumn),
                       index(static_cast<int>(row - 1), countColumn), {Qt::DisplayRole});
    }
    return groups;
  }
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Must be read before the swap, while the indexes' rows still refer to the old table. Entry i
  // belongs to before[i].
  const std::vector<ItemData> held = HeldItems();
  std::swap(table_, groups);
  // A group keeps its itemData in every copy of the groups: the order it first appeared in.
  std::unordered_map<std::uint64_t, int> position;
  for (const ItemData item : held)
    position.emplace(item.value(), -1);
  for (std::size_t row = 0; row < table_.RowCount() && !position.empty(); ++row) {
    if (const auto it = position.find(table_.itemData(row).value()); it != position.end())
      it->second = static_cast<int>(row);
  }
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    // A group not found in the new table still has -1 here, and its index becomes invalid instead
    // of pointing at another group.
    const int row = position.at(held[static_cast<std::size_t>(i)].value());
    after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return groups;
}

void ResultListModel::SetCountScale(CountScale scale) {
  if (scale == scale_)
    return;
  scale_ = scale;
  const int rows = rowCount();
  // Without rows the last index would be row -1, and an ungrouped table has no count cells to
  // repaint.
  if (rows > 0 && table_.columns().grouping()) {
    const int countColumn = table_.columns().ColumnCount() - 1;
    emit dataChanged(index(0, countColumn), index(rows - 1, countColumn),
                     {kCountOfLargestRole, kCountShareRole});
  }
}

void ResultListModel::LeaveRowsToProcessExit() {
  beginResetModel();
  ResultTable left = table_.WithSameColumns();
  std::swap(table_, left);
  endResetModel();
  LeaveToProcessExit(std::move(left));
}

// One item for each persistent index, in the order of persistentIndexList, so a row held through
// several columns appears several times. ApplyOrder pairs the entries with the indexes by position
// and relies on this.
std::vector<ItemData> ResultListModel::HeldItems() const {
  std::vector<ItemData> items;
  for (const QModelIndex& index : persistentIndexList())
    items.push_back(table_.itemData(static_cast<std::size_t>(index.row())));
  return items;
}

// Touches no member, so it can run away from the model's thread. Order {c, a, b} with items {b, b,
// c} gives {2, 2, 0}: repeats share one map entry, and the result stays parallel to items. Each
// item must occur in order.
std::vector<std::size_t> ResultListModel::PositionsIn(const std::vector<ItemData>& order,
                                                      const std::vector<ItemData>& items) {
  // One pass over the new order, not a search per item.
  std::unordered_map<std::uint64_t, std::size_t> position;
  for (const ItemData item : items)
    position.emplace(item.value(), 0);
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (const auto it = position.find(order[p].value()); it != position.end())
      it->second = p;
  }
  std::vector<std::size_t> positions;
  positions.reserve(items.size());
  for (const ItemData item : items)
    positions.push_back(position.at(item.value()));
  return positions;
}

void ResultListModel::ApplyOrder(std::vector<ItemData> order,
                                 const std::vector<ItemData>& heldItems,
                                 const std::vector<std::size_t>& heldPositions) {
  if (order.size() != table_.RowCount())
    return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // The held rows were taken before the order was worked out; nothing may have changed since.
  if (before.size() != static_cast<qsizetype>(heldItems.size()) ||
      heldItems.size() != heldPositions.size()) {
    // The change has been announced, so it must be closed even though the rows keep their old
    // order.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return;
  }
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Read before the table is reordered, as before[i] still counts rows in the old order. An
    // index that now stands on another item than the one held becomes invalid, so it can't follow
    // the wrong row.
    const bool same = table_.itemData(static_cast<std::size_t>(before[i].row())) == heldItems[k];
    after.push_back(same ? index(static_cast<int>(heldPositions[k]), before[i].column())
                         : QModelIndex());
  }
  std::vector<ItemData> replaced = TableOrder(table_).ApplyOrder(std::move(order));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  // 80 MB at ten million rows: not for the window's thread to free.
  DisposeOffThread(std::move(replaced));
}

void ResultListModel::ApplyOrder(std::vector<ItemData> order) {
  const std::vector<ItemData> held = HeldItems();
  // Worked out before order is moved from in the next call.
  const std::vector<std::size_t> positions = PositionsIn(order, held);
  ApplyOrder(std::move(order), held, positions);
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children; a valid parent must give 0 or Qt would take the table for a tree.
  if (parent.isValid())
    return 0;
  // Qt's views count rows in int; a table beyond that shows its first rows only.
  constexpr auto kMaxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());
  return static_cast<int>(std::min(table_.RowCount(), kMaxRows));
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.columns().ColumnCount();
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this || index.row() >= rowCount() ||
      index.column() >= columnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return Display(table_.Cell(static_cast<std::size_t>(index.row()), index.column()));
    case kCountOfLargestRole:
    case kCountShareRole: {
      const bool countCell =
          table_.columns().grouping() && index.column() == table_.columns().ColumnCount() - 1;
      // A largest count of 0 means no scale is set or nothing was counted; leaving here also
      // avoids dividing by it. With largest 120 and total 600, a count of 30 gives 0.25 for the
      // bar and 0.05 for the share.
      if (!countCell || scale_.largest == 0)
        return {};
      const auto count = static_cast<double>(table_.Count(static_cast<std::size_t>(index.row())));
      return count /
             static_cast<double>(role == kCountOfLargestRole ? scale_.largest : scale_.total);
    }
    default:
      return {};
  }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= table_.columns().ColumnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return Display(table_.columns().column(section).title);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

// Cells and column titles both pass through here, from the table's code page by way of UTF-8.
QString ResultListModel::Display(std::string_view bytes) const {
  return QString::fromStdString(table_.columns().codePage().ToUtf8(bytes));
}

}  // namespace skerrivel
