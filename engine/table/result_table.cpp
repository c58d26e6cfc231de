// Rows stored once, compactly: each row's cells packed in an arena, groups found by GroupIndex.
// The sort is in result_table_sort.cpp.
#include "engine/table/result_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/table/group_index.h"
#include "engine/table/group_key.h"
#include "engine/table/result_table_storage.h"

namespace skerrivel {
namespace {

// What a merged table's items waiting to be mapped hold.
std::size_t MergedItemsBytes(const MergedGroupItems* items) {
  if (items == nullptr)
    return 0;
  std::size_t bytes = 0;
  for (const RegionArray<std::uint32_t>& itemOfGroup : items->itemOfGroup)
    bytes += itemOfGroup.CommittedBytes();
  for (const auto& spilled : items->spilled)
    bytes += spilled.capacity() * sizeof(spilled.front());
  return bytes;
}

// Writes the shown keys' values one after the other into arena, each a length byte and its
// bytes; returns where they start.
std::uint64_t WriteCells(const ValueSet& values, const std::vector<KeyIndex>& keys,
                         RowArena& arena) {
  std::array<std::string_view, kKeyCount> cells;
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < keys.size(); ++c) {
    cells[c] = values.Value(keys[c]);
    bytes += 1 + cells[c].size();
  }
  std::uint64_t offset = 0;
  char* out = arena.Allocate(bytes, offset);
  for (std::size_t c = 0; c < keys.size(); ++c) {
    *out++ = static_cast<char>(cells[c].size());
    std::memcpy(out, cells[c].data(), cells[c].size());
    out += cells[c].size();
  }
  return offset;
}

}  // namespace

ResultTable::ResultTable() : storage_(std::make_unique<Storage>()) {}
ResultTable::~ResultTable() = default;
ResultTable::ResultTable(ResultTable&&) noexcept = default;
ResultTable& ResultTable::operator=(ResultTable&&) noexcept = default;

void ResultTable::BuildColumns(const Rule& rule, const SearchConditions& conditions,
                               const CodePage& codePage) {
  grouping_ = conditions.Grouping();
  codePage_ = codePage;
  columns_.clear();
  shownKeys_.clear();
  DeleteAllRows();

  columns_.push_back({ColumnKind::kNumber, std::nullopt, "No"});
  for (const KeyIndex k : kKeyIndexes) {
    const RuleKey& key = rule.keys[k];
    if (key.beginText.empty())
      continue;
    if (grouping_ && conditions.group[k] == 0)
      continue;
    shownKeys_.push_back(k);
    columns_.push_back({ColumnKind::kKey, k, key.beginText});
  }
  if (grouping_)
    columns_.push_back({ColumnKind::kCount, std::nullopt, "count"});
  valueColumns_ = static_cast<int>(columns_.size()) - 1;
}

void ResultTable::DeleteAllRows() {
  order_.clear();
  order_.shrink_to_fit();
  inAppendOrder_ = true;
  rowCount_ = 0;
  storage_ = std::make_unique<Storage>();
  groupsAreMany_ = false;
  KeepRecordsOnceGroupsAreMany(mayKeepRecords_);
}

void ResultTable::DeleteAllRowsKeepingMemory() {
  order_.clear();
  inAppendOrder_ = true;
  rowCount_ = 0;
  groupsAreMany_ = false;
  if (!storage_)
    storage_ = std::make_unique<Storage>();  // moved from
  Storage& s = *storage_;
  s.arena.Clear();
  s.rowStart.Clear();
  s.counts.Clear();
  s.groups.Clear();
  s.keptRecords.Clear();
  s.keptCount = 0;
  s.keepingRecords = false;
  s.keptRunStarts.clear();
  s.mergedItems.reset();  // items of the groups just emptied
}

void ResultTable::AddRecordRow(const ValueSet& values) {
  Storage& s = *storage_;
  const std::uint64_t item = s.rowStart.size();
  s.rowStart.push_back(WriteCells(values, shownKeys_, s.arena));
  if (grouping_)
    s.counts.push_back(1);
  if (!inAppendOrder_)
    order_.push_back(ItemData{item});
  ++rowCount_;
}

void ResultTable::AddToGroup(const ValueSet& values, std::uint64_t count) {
  if (storage_->keepingRecords) {
    KeepRecord(values);
    return;
  }
  GroupKey key;
  MakeGroupKey(values, shownKeys_, codePage_, key);
  AddToGroup(values, key, count);
}

void ResultTable::MakeKeyAndPrefetch(const ValueSet& values, GroupKey& key) const {
  MakeGroupKey(values, shownKeys_, codePage_, key);
  storage_->groups.Prefetch(key);
}

void ResultTable::KeepRecord(const ValueSet& values) {
  Storage& s = *storage_;
  const std::uint64_t offset = WriteCells(values, shownKeys_, s.keptRecords);
  if (s.keptCount % kKeptRun == 0)
    s.keptRunStarts.push_back(offset);
  ++s.keptCount;
}

void ResultTable::KeepRecordsOnceGroupsAreMany(bool may) {
  mayKeepRecords_ = may;
  // Past a few thousand groups such a table's index is compact: its groups are most likely many.
  storage_->groups.LimitWideGroups(may ? kWideGroupsWhenKeeping : GroupIndex::kMostWideGroups);
}

bool ResultTable::KeepsRecords() const {
  return storage_->keepingRecords || storage_->keptCount > 0;
}

void ResultTable::MaybeStartKeepingRecords() {
  Storage& s = *storage_;
  if (!mayKeepRecords_ || s.groups.size() != GroupIndex::kMostWideGroups + 1)
    return;
  std::uint64_t records = 0;
  for (std::uint64_t item = 0; item < s.rowStart.size(); ++item)
    records += s.counts[item];
  s.keepingRecords = records < 2 * s.groups.size();
}

void ResultTable::AddToGroup(const ValueSet& values, const GroupKey& key, std::uint64_t count) {
  Storage& s = *storage_;
  // Not counted when stopped: the table is then thrown away.
  if (s.mergedItems && !MapMergedGroupItems(keepGoing_))
    return;
  const std::uint64_t item =
      s.groups.Find(key, {s.arena, s.rowStart, shownKeys_.size(), codePage_});
  if (item != GroupIndex::kNone)
    s.counts.Add(item, count);
  else
    AddGroup(values, key, count);
}

std::optional<std::size_t> ResultTable::FindGroupRow(const ValueSet& values) {
  Storage& s = *storage_;
  if (!grouping_ || !inAppendOrder_ || s.keepingRecords)
    return std::nullopt;
  if (s.mergedItems && !MapMergedGroupItems(keepGoing_))
    return std::nullopt;
  GroupKey key;
  MakeGroupKey(values, shownKeys_, codePage_, key);
  const std::uint64_t item =
      s.groups.Find(key, {s.arena, s.rowStart, shownKeys_.size(), codePage_});
  if (item == GroupIndex::kNone)
    return std::nullopt;
  return static_cast<std::size_t>(item);
}

// Out of line: it runs once per group, the lookup above once per record.
__attribute__((noinline)) void ResultTable::AddGroup(const ValueSet& values, const GroupKey& key,
                                                     std::uint64_t count) {
  Storage& s = *storage_;
  s.groups.Reserve();
  AddRecordRow(values);
  const std::uint64_t item = s.rowStart.size() - 1;
  s.counts.Set(item, count);
  s.groups.Insert(key, item, s.rowStart[item]);
  MaybeStartKeepingRecords();
  groupsAreMany_ = s.groups.compact() && !s.keepingRecords;
}

void ResultTable::SetKeepGoing(const KeepGoing* keepGoing) {
  keepGoing_ = keepGoing;
  storage_->groups.SetKeepGoing(keepGoing);
}

ResultTable ResultTable::WithSameColumns() const {
  ResultTable table;
  table.columns_ = columns_;
  table.shownKeys_ = shownKeys_;
  table.valueColumns_ = valueColumns_;
  table.grouping_ = grouping_;
  table.codePage_ = codePage_;
  return table;
}

ResultTable ResultTable::CopyOfGroups() const {
  ResultTable copy = WithSameColumns();
  if (grouping_)
    copy.AppendGroupsOf(*this, {});
  return copy;
}

void ResultTable::BecomeCopyOfGroups(const ResultTable& other) {
  columns_ = other.columns_;
  shownKeys_ = other.shownKeys_;
  valueColumns_ = other.valueColumns_;
  grouping_ = other.grouping_;
  codePage_ = other.codePage_;
  DeleteAllRowsKeepingMemory();
  KeepRecordsOnceGroupsAreMany(false);
  if (grouping_)
    AppendGroupsOf(other, {});
}

bool ResultTable::AppendRecordsOf(ResultTable&& other, const KeepGoing& keepGoing) {
  Storage& s = *storage_;
  Storage& o = *other.storage_;
  if (grouping_) {
    if (s.mergedItems && !MapMergedGroupItems(&keepGoing))
      return false;
    if (!AppendGroupsOf(other, keepGoing) || !CountKeptRecordsOf(other, keepGoing))
      return false;
  } else {
    AppendRowStarts(other, s.arena.Adopt(std::move(o.arena)));
  }
  other.DeleteAllRows();
  return true;
}

void ResultTable::AppendCopiesOf(ResultTable& other) {
  if (grouping_) {
    AppendRecordsOf(std::move(other));
    return;
  }
  AppendRowStarts(other, storage_->arena.CopyIn(other.storage_->arena));
  other.DeleteAllRowsKeepingMemory();
}

void ResultTable::GrowInSmallPages() {
  storage_->arena.PreferSmallPages();
  storage_->rowStart.PreferSmallPages();
}

void ResultTable::SwapRows(ResultTable& other) {
  std::swap(storage_, other.storage_);
  std::swap(order_, other.order_);
  std::swap(inAppendOrder_, other.inAppendOrder_);
  std::swap(rowCount_, other.rowCount_);
  std::swap(groupsAreMany_, other.groupsAreMany_);
}

void ResultTable::AppendRowStarts(const ResultTable& other,
                                  const std::vector<std::uint64_t>& shifts) {
  Storage& s = *storage_;
  const Storage& o = *other.storage_;
  const std::size_t count = o.rowStart.size();
  for (std::uint64_t item = 0; item < count; ++item) {
    if (!inAppendOrder_)
      order_.push_back(ItemData{s.rowStart.size()});
    const std::uint64_t start = o.rowStart[item];
    s.rowStart.push_back(start + shifts[start >> RowArena::kSegmentShift]);
  }
  rowCount_ += count;
}

template <typename NextCells>
bool ResultTable::CountBatched(std::uint64_t count, const NextCells& nextCells,
                               const KeepGoing& keepGoing) {
  // Enough lookups in flight to hide a trip to memory, few enough to stay in the cache.
  constexpr std::size_t kBatch = 8;
  static_assert(kRowsBetweenLooks % kBatch == 0);
  std::array<ValueSet, kBatch> values;
  std::array<GroupKey, kBatch> keys;
  std::array<std::uint64_t, kBatch> counts;
  for (std::uint64_t first = 0; first < count; first += kBatch) {
    // A few milliseconds of work between looks, at most.
    if (first % kRowsBetweenLooks == 0 && first > 0 && !GoesOn(keepGoing))
      return false;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, count - first));
    for (std::size_t j = 0; j < n; ++j) {
      values[j].Clear();
      counts[j] = nextCells(values[j]);
      MakeGroupKey(values[j], shownKeys_, codePage_, keys[j]);
      storage_->groups.Prefetch(keys[j]);
    }
    for (std::size_t j = 0; j < n; ++j)
      AddToGroup(values[j], keys[j], counts[j]);
  }
  return true;
}

bool ResultTable::AppendGroupsOf(const ResultTable& other, const KeepGoing& keepGoing) {
  const Storage& o = *other.storage_;
  // Groups in the order they first appeared in other: new ones come after this table's rows.
  std::uint64_t item = 0;
  return CountBatched(
      o.rowStart.size(),
      [&](ValueSet& values) {
        for (std::size_t c = 0; c < shownKeys_.size(); ++c) {
          const std::string_view cell = o.Cell(item, c);
          const auto k = static_cast<std::size_t>(shownKeys_[c].value());
          std::memcpy(values.bytes[k].data(), cell.data(), cell.size());
          values.length[k] = cell.size();
        }
        return o.counts[item++];
      },
      keepGoing);
}

bool ResultTable::CountKeptRecordsOf(const ResultTable& other, const KeepGoing& keepGoing) {
  const Storage& o = *other.storage_;
  // Records lie back to back from the arena's start.
  const char* p = o.keptCount == 0 ? nullptr : o.keptRecords.At(0);
  return CountBatched(
      o.keptCount,
      [&](ValueSet& values) {
        for (const KeyIndex key : shownKeys_) {
          const auto length = static_cast<unsigned char>(*p);
          const auto k = static_cast<std::size_t>(key.value());
          std::memcpy(values.bytes[k].data(), p + 1, length);
          values.length[k] = length;
          p += 1 + length;
        }
        return std::uint64_t{1};
      },
      keepGoing);
}

void ResultTable::ApplyMinimumGroupSize(std::optional<int> minimumSet) {
  if (!minimumSet || !grouping_)
    return;
  const int minimum = *minimumSet;
  const auto& counts = storage_->counts;
  MaterializeOrder();
  std::erase_if(order_, [&](ItemData item) {
    return static_cast<std::int64_t>(counts[item.value()]) < minimum;
  });
  rowCount_ = order_.size();
}

std::string_view ResultTable::KeyCell(std::size_t row, int column) const {
  if (row >= rowCount_ || column < 1 || column > static_cast<int>(shownKeys_.size()))
    return {};
  return storage_->Cell(ItemOf(row), static_cast<std::size_t>(column - 1));
}

std::size_t ResultTable::KeyCells(std::size_t row,
                                  std::array<std::string_view, kKeyCount>& cells) const {
  const std::size_t count = shownKeys_.size();
  // A row of no key cells may have no storage at all.
  if (row >= rowCount_ || count == 0)
    return 0;
  const char* p = storage_->arena.At(storage_->rowStart[ItemOf(row)]);
  for (std::size_t c = 0; c < count; ++c) {
    const auto length = static_cast<unsigned char>(*p);
    cells[c] = {p + 1, length};
    p += 1 + length;
  }
  return count;
}

std::uint64_t ResultTable::Count(std::size_t row) const {
  if (!grouping_ || row >= rowCount_)
    return 0;
  return storage_->counts[ItemOf(row)];
}

std::string ResultTable::Cell(std::size_t row, int column) const {
  if (row >= rowCount_ || column < 0 || column >= ColumnCount())
    return {};
  switch (columns_[static_cast<std::size_t>(column)].kind) {
    case ColumnKind::kNumber:
      return std::to_string(row + 1);
    case ColumnKind::kCount:
      return std::to_string(Count(row));
    case ColumnKind::kKey:
      break;
  }
  return std::string(KeyCell(row, column));
}

void ResultTable::PrefetchRow(std::size_t row, bool cells) const {
  if (row >= rowCount_)
    return;
  const std::uint64_t item = ItemOf(row);
  if (!cells) {
    __builtin_prefetch(&storage_->rowStart[item]);
    if (grouping_)
      __builtin_prefetch(storage_->counts.AddressOf(item));
    return;
  }
  const char* p = storage_->arena.At(storage_->rowStart[item]);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
}

std::optional<std::size_t> ResultTable::FindRowByItemData(ItemData itemData) const {
  if (inAppendOrder_) {
    if (itemData.value() >= rowCount_)
      return std::nullopt;
    return static_cast<std::size_t>(itemData.value());
  }
  const auto it = std::find(order_.begin(), order_.end(), itemData);
  if (it == order_.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - order_.begin());
}

void ResultTable::SortRows(int column, bool descending) {
  std::vector<ItemData> order = SortedOrder(column, descending);
  if (!order.empty())
    ApplyOrder(std::move(order));
}

std::vector<ItemData> ResultTable::SortedOrder(int column, bool descending) const {
  return *SortedOrderUnlessStopped(column, descending, {});
}

std::vector<ItemData> ResultTable::ApplyOrder(std::vector<ItemData> order) {
  if (order.size() != rowCount_)
    return {};
  std::swap(order_, order);
  inAppendOrder_ = false;
  return order;
}

void ResultTable::MaterializeOrder() {
  if (!inAppendOrder_)
    return;
  order_.resize(rowCount_);
  for (std::size_t p = 0; p < rowCount_; ++p)
    order_[p] = ItemData{p};
  inAppendOrder_ = false;
}

std::size_t ResultTable::MemoryBytes() const {
  const Storage& s = *storage_;
  return s.arena.CapacityBytes() + s.rowStart.CommittedBytes() + s.counts.CommittedBytes() +
         s.groups.MemoryBytes() + s.keptRecords.CapacityBytes() +
         s.keptRunStarts.capacity() * sizeof(std::uint64_t) + order_.capacity() * sizeof(ItemData) +
         MergedItemsBytes(s.mergedItems.get());
}

}  // namespace skerrivel
