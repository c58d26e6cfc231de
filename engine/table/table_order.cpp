// The order a sort by one column puts a table's rows in: the stable radix sort of ordered forms,
// and a comparison sort for tables too large for its 32-bit entries.
#include "engine/table/table_order.h"

#include <algorithm>
#include <numeric>

#include "engine/table/result_table_storage.h"
#include "engine/table/table_reuse.h"
#include "engine/text/mbcs_compare.h"
#include "engine/text/text_sort.h"

namespace skerrivel {

void TableOrder::SortRows(int column, bool descending) {
  std::optional<std::vector<ItemData>> order = SortedOrder(table_, column, descending);
  if (!order->empty())
    ApplyOrder(std::move(*order));
}

std::vector<ItemData> TableOrder::ApplyOrder(std::vector<ItemData> order) {
  if (order.size() != table_.rowCount_)
    return {};
  std::swap(table_.order_, order);
  table_.inAppendOrder_ = false;
  return order;
}

void TableOrder::MaterializeOrder() {
  if (!table_.inAppendOrder_)
    return;
  table_.order_.resize(table_.rowCount_);
  for (std::size_t p = 0; p < table_.rowCount_; ++p)
    table_.order_[p] = ItemData{p};
  table_.inAppendOrder_ = false;
}

void TableOrder::ApplyMinimumGroupSize(std::optional<int> minimumSet) {
  if (!minimumSet || !table_.columns_.grouping())
    return;
  const int minimum = *minimumSet;
  const auto& counts = table_.storage_->counts;
  MaterializeOrder();
  std::erase_if(table_.order_, [&](ItemData item) {
    return static_cast<std::int64_t>(counts[item.value()]) < minimum;
  });
  table_.rowCount_ = table_.order_.size();
}

std::optional<std::vector<ItemData>> TableOrder::SortedOrder(const ResultTable& table, int column,
                                                             bool descending,
                                                             const KeepGoing& keepGoing) {
  const std::size_t rowCount = table.rowCount_;
  if (column < 1 || column > table.columns_.valueColumns() || rowCount < 2)
    return std::vector<ItemData>{};
  const bool byCount = table.columns_.column(column).kind == ColumnKind::kCount;
  const CodePage& codePage = table.columns_.codePage();
  const ResultTable::Storage& s = *table.storage_;
  if (s.rowStart.size() > UINT32_MAX)
    return SortedOrderByComparison(table, column, byCount, descending);
  // One column's cells for the sort, as they are compared, which it fetches ahead when it reads
  // them in sorted order.
  struct TableCells {
    const ResultTable::Storage& storage;
    const TableColumns& columns;
    std::size_t cell;

    std::string_view operator()(std::uint32_t item) const {
      return columns.ComparedCell(cell, storage.Cell(item, cell));
    }
    void PrefetchPlace(std::uint32_t item) const { __builtin_prefetch(&storage.rowStart[item]); }
    void PrefetchCell(std::uint32_t item) const {
      const char* row = storage.arena.At(storage.rowStart[item]);
      __builtin_prefetch(row);
      __builtin_prefetch(row + 64);
    }
  };
  const TableCells cellOf{s, table.columns_, static_cast<std::size_t>(column - 1)};
  constexpr std::size_t kRowsPerCheck = std::size_t{1} << 16;
  const auto stopped = [&] { return !GoesOn(keepGoing); };

  // Entries in the order the rows are stored, not the order they are shown in: where prefixes
  // tie, the cells are read again front to back, not at random places as after an earlier sort.
  // The radix sort keeps that order among equal keys; runs of equal texts then go back to the
  // order they are shown in, which makes the sort stable in both directions.
  constexpr std::uint32_t kNotShown = UINT32_MAX;
  std::vector<std::uint32_t> shownAt;  // item -> present position; empty in appending order
  if (!table.inAppendOrder_) {
    shownAt.assign(s.rowStart.size(), kNotShown);
    for (std::size_t p = 0; p < rowCount; ++p) {
      if (p % kRowsPerCheck == kRowsPerCheck - 1 && stopped())
        return std::nullopt;
      shownAt[table.ItemOf(p)] = static_cast<std::uint32_t>(p);
    }
  }
  const UnclearedEntries entries(rowCount);
  std::size_t e = 0;
  for (std::uint64_t item = 0; e < rowCount && item < s.rowStart.size(); ++item) {
    if (item % kRowsPerCheck == kRowsPerCheck - 1 && stopped())
      return std::nullopt;
    if (shownAt.empty() || shownAt[item] != kNotShown)  // else left out by the minimum group size
      entries[e++] = TextSortEntry{0, static_cast<std::uint32_t>(item), 0};
  }
  if (!RunSortTasksOverSlices(
          entries.size(), kRowsPerCheck, keepGoing, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
              TextSortEntry& entry = entries[i];
              if (byCount)
                entry.key = s.counts[entry.item];
              else
                entry.key = OrderedFormKey(cellOf(entry.item), 0, codePage, entry.length);
              if (descending)
                entry.key = ~entry.key;
            }
          }))
    return std::nullopt;
  const auto inShownOrder = [&](TextSortEntry* run, TextSortEntry* scratch, std::size_t size,
                                const KeepGoing& runKeepGoing) {
    if (shownAt.empty())
      return true;
    for (std::size_t i = 0; i < size; ++i)
      run[i].key = shownAt[run[i].item];
    return StableKeySort(run, scratch, size, runKeepGoing);
  };
  {
    const UnclearedEntries scratch(entries.size());
    if (!StableTextSort(entries.data(), scratch.data(), entries.size(), cellOf, codePage,
                        descending, keepGoing, inShownOrder))
      return std::nullopt;
  }
  std::vector<ItemData> order(entries.size());
  if (!RunSortTasksOverSlices(entries.size(), kRowsPerCheck, keepGoing,
                              [&](std::size_t begin, std::size_t end) {
                                for (std::size_t p = begin; p < end; ++p)
                                  order[p] = ItemData{entries[p].item};
                              }))
    return std::nullopt;
  return order;
}

// Such tables take minutes to fill, so this sort's speed and its deafness to a cancel do not
// matter.
std::vector<ItemData> TableOrder::SortedOrderByComparison(const ResultTable& table, int column,
                                                          bool byCount, bool descending) {
  const ResultTable::Storage& s = *table.storage_;
  const CodePage& codePage = table.columns_.codePage();
  const TableColumns& columns = table.columns_;
  const auto cell = static_cast<std::size_t>(column - 1);
  std::vector<ItemData> order(table.rowCount_);
  for (std::size_t p = 0; p < table.rowCount_; ++p)
    order[p] = table.itemData(p);
  const auto less = [&](ItemData a, ItemData b) {
    if (byCount)
      return s.counts[a.value()] < s.counts[b.value()];
    return MbcsCompare(columns.ComparedCell(cell, s.Cell(a.value(), cell)),
                       columns.ComparedCell(cell, s.Cell(b.value(), cell)), codePage) < 0;
  };
  if (descending)
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return less(b, a); });
  else
    std::stable_sort(order.begin(), order.end(), less);
  return order;
}

std::vector<std::size_t> TableOrder::InsertRecordsInOrder(ResultTable& other, int column,
                                                          bool descending) {
  const std::size_t before = table_.rowCount_;
  MaterializeOrder();
  TableReuse(table_).AppendCopiesOf(other);
  if (column < 1 || column > table_.columns_.valueColumns()) {
    std::vector<std::size_t> positions(table_.rowCount_ - before);
    std::iota(positions.begin(), positions.end(), before);
    return positions;
  }
  const ResultTable::Storage& s = *table_.storage_;
  const CodePage& codePage = table_.columns_.codePage();
  const auto cell = static_cast<std::size_t>(column - 1);
  const bool byCount = table_.columns_.column(column).kind == ColumnKind::kCount;
  const TableColumns& columns = table_.columns_;
  const auto ascending = [&](ItemData a, ItemData b) {
    if (byCount)
      return s.counts[a.value()] < s.counts[b.value()];
    return MbcsCompare(columns.ComparedCell(cell, s.Cell(a.value(), cell)),
                       columns.ComparedCell(cell, s.Cell(b.value(), cell)), codePage) < 0;
  };
  const auto less = [&](ItemData a, ItemData b) {
    return descending ? ascending(b, a) : ascending(a, b);
  };
  std::vector<ItemData>& order = table_.order_;
  std::vector<ItemData> added(order.begin() + static_cast<std::ptrdiff_t>(before), order.end());
  std::stable_sort(added.begin(), added.end(), less);
  // From the last new row back: the rows after each one's place move up once, so a few new rows
  // cost one pass over the rows after the first of them, not one pass each.
  std::vector<std::size_t> positions(added.size());
  std::size_t unmoved = before;  // order[0, unmoved) is where it was
  std::size_t free = order.size();
  for (std::size_t a = added.size(); a-- > 0;) {
    const auto begin = order.begin();
    const auto place =
        std::upper_bound(begin, begin + static_cast<std::ptrdiff_t>(unmoved), added[a], less);
    const auto at = static_cast<std::size_t>(place - begin);
    std::move_backward(place, begin + static_cast<std::ptrdiff_t>(unmoved),
                       begin + static_cast<std::ptrdiff_t>(free));
    free -= unmoved - at;
    unmoved = at;
    order[--free] = added[a];
    positions[a] = free;
  }
  return positions;
}

}  // namespace skerrivel
