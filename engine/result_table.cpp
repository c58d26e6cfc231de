// Rows stored once, compactly: each row's cells packed in an arena, groups found by hash.
#include "engine/result_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "engine/group_key.h"
#include "engine/mbcs_compare.h"
#include "engine/row_arena.h"
#include "engine/text_sort.h"
#include "settings/profile_file.h"

namespace skerrivel {
// The group index: open addressing over itemData, keyed by the grouped cells as MbcsCompare sees
// them (GroupKey), so two records share a group exactly when they compare equal. Two forms:
// - while groups are few, wide slots that keep a short key whole (its words and shape), so that
//   most lookups compare it there without reading the row;
// - past kMostWideGroups, compact 8-byte slots (the top half of a mixed hash and the item), so
//   that millions of groups cost little more than their values: a lookup whose half matches
//   compares the stored row itself. The slot's place comes from the top bits of that half, so
//   growing never recomputes a hash. They live in huge pages where the system allows: lookups
//   land anywhere, and each 4 KiB page would cost a miss of its own in address translation.
struct ResultTable::Storage {
  RowArena arena;
  RegionArray<std::uint64_t> rowStart;  // itemData -> arena offset of the row's first cell
  RegionArray<std::uint64_t> counts;    // itemData -> records in the group (grouping only)
  static constexpr std::size_t kInlineWords = 4;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t itemPlusOne = 0;  // 0: empty
    std::uint64_t rowOffset = 0;    // rowStart[item], kept here to save a lookup per record
    std::uint64_t shape = 0;
    std::size_t inlineWords = kNotInline;
    std::array<std::uint64_t, kInlineWords> words{};
  };
  static constexpr std::size_t kNotInline = ~std::size_t{0};
  static constexpr std::size_t kMostWideGroups = 1 << 16;
  std::vector<Slot> slots;
  std::size_t slotMask = 0;  // slots.size() - 1, kept to spare a division per lookup
  std::size_t used = 0;

  struct CompactSlot {
    std::uint32_t tag = 0;          // SlotTag of the hash
    std::uint32_t itemPlusOne = 0;  // 0: empty
  };
  static constexpr std::uint64_t kMostGroups = 0xFFFFFFFEu;
  bool compact = false;
  GrowableRegion compactRegion;
  std::size_t compactCount = 0;
  std::size_t compactMask = 0;
  int tagShift = 32;  // a tag's slot: tag >> tagShift
  CompactSlot* compactSlots() { return reinterpret_cast<CompactSlot*>(compactRegion.data()); }
  const CompactSlot* compactSlots() const {
    return reinterpret_cast<const CompactSlot*>(compactRegion.data());
  }
  void PlaceCompact(std::uint32_t tag, std::uint64_t itemPlusOne);
  void GrowCompact();
};

namespace {
// The top bits of a product with an odd constant depend on every bit of the hash, so that slots
// placed by them spread evenly however the hash's own top bits fall.
std::uint32_t SlotTag(std::uint64_t hash) {
  return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32);
}
}  // namespace

// These four are defined here because unique_ptr needs the complete Storage to destroy it, and the
// header only declares it. A move leaves the source's storage_ null until one of its DeleteAllRows
// methods gives it a new one.
ResultTable::ResultTable() : storage_(std::make_unique<Storage>()) {}
ResultTable::~ResultTable() = default;
ResultTable::ResultTable(ResultTable&&) noexcept = default;
ResultTable& ResultTable::operator=(ResultTable&&) noexcept = default;

void ResultTable::BuildColumns(const Rule& rule, const SearchConditions& conditions,
                               const ColumnWidths& widths, const CodePage& codePage) {
  grouping_ = conditions.Grouping();
  codePage_ = codePage;
  columns_.clear();
  shownKeys_.clear();
  DeleteAllRows();

  columns_.push_back({ColumnKind::kNumber, -1, "No", kNumberColumnWidth});
  for (int k = 0; k < kKeyCount; ++k) {
    const RuleKey& key = rule.keys[k];
    if (key.beginText.empty())
      continue;
    if (grouping_ && conditions.group[k] == 0)
      continue;
    shownKeys_.push_back(k);
    columns_.push_back({ColumnKind::kKey, k, key.beginText, widths.slot[k]});
  }
  if (grouping_)
    columns_.push_back({ColumnKind::kCount, -1, "count", kCountColumnWidth});
  valueColumns_ = static_cast<int>(columns_.size()) - 1;
}

void ResultTable::DeleteAllRows() {
  order_.clear();
  order_.shrink_to_fit();
  inAppendOrder_ = true;
  rowCount_ = 0;
  storage_ = std::make_unique<Storage>();
}

void ResultTable::AddRecordRow(const ValueSet& values) {
  Storage& s = *storage_;
  const std::uint64_t item = s.rowStart.size();
  std::array<std::string_view, kKeyCount> cells;
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < shownKeys_.size(); ++c) {
    cells[c] = values.Value(shownKeys_[c]);
    bytes += 1 + cells[c].size();
  }
  std::uint64_t offset = 0;
  char* out = s.arena.Allocate(bytes, offset);
  s.rowStart.push_back(offset);
  for (std::size_t c = 0; c < shownKeys_.size(); ++c) {
    const std::string_view value = cells[c];
    *out++ = static_cast<char>(value.size());
    std::memcpy(out, value.data(), value.size());
    out += value.size();
  }
  if (grouping_)
    s.counts.push_back(1);
  if (!inAppendOrder_)
    order_.push_back(item);
  ++rowCount_;
}

std::string_view ResultTable::StoredCell(std::uint64_t item, int cellIndex) const {
  const char* p = storage_->arena.At(storage_->rowStart[item]);
  for (int i = 0; i < cellIndex; ++i)
    p += 1 + static_cast<unsigned char>(*p);
  return {p + 1, static_cast<unsigned char>(*p)};
}

// Inlined into the per-record lookup.
[[gnu::always_inline]] inline std::uint64_t ResultTable::FindGroupItem(const GroupKey& key) const {
  const Storage& s = *storage_;
  if (s.compact) {
    const std::uint32_t tag = SlotTag(key.hash);
    const std::size_t mask = s.compactMask;
    for (std::size_t i = tag >> s.tagShift;; i = (i + 1) & mask) {
      const Storage::CompactSlot slot = s.compactSlots()[i];
      if (slot.itemPlusOne == 0)
        return kNoItem;
      if (slot.tag != tag)
        continue;
      const std::uint64_t item = slot.itemPlusOne - 1;
      // A row of no key cells may have no storage at all: nothing to read, nothing to differ.
      if (shownKeys_.empty() ||
          RowHoldsKey(s.arena.At(s.rowStart[item]), key, shownKeys_.size(), codePage_))
        return item;
    }
  }
  if (s.slots.empty())
    return kNoItem;
  const std::size_t mask = s.slotMask;
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const Storage::Slot& slot = s.slots[i];
    if (slot.itemPlusOne == 0)
      return kNoItem;
    if (slot.hash != key.hash)
      continue;
    if (slot.inlineWords == key.wordCount) {
      // Equal words and lengths are equal compared parts.
      std::uint64_t difference = slot.shape ^ key.shape;
      for (std::size_t w = 0; w < key.wordCount; ++w)
        difference |= slot.words[w] ^ key.words[w];
      if (difference == 0)
        return slot.itemPlusOne - 1;
      continue;
    }
    if (shownKeys_.empty() ||
        RowHoldsKey(s.arena.At(slot.rowOffset), key, shownKeys_.size(), codePage_))
      return slot.itemPlusOne - 1;
  }
}

std::optional<std::size_t> ResultTable::FindGroupRow(const ValueSet& values) const {
  if (!grouping_)
    return std::nullopt;
  GroupKey key;
  MakeGroupKey(values, shownKeys_, codePage_, key);
  const std::uint64_t item = FindGroupItem(key);
  if (item == kNoItem)
    return std::nullopt;
  // While the run fills the table a row's position is its itemData; afterwards, search.
  if (inAppendOrder_ || (item < order_.size() && order_[item] == item))
    return static_cast<std::size_t>(item);
  return FindRowByItemData(item);
}

void ResultTable::IncrementGroupCount(std::size_t row) {
  if (grouping_ && row < rowCount_)
    ++storage_->counts[itemData(row)];
}

void ResultTable::AddToGroup(const ValueSet& values, std::uint64_t count) {
  GroupKey key;
  MakeGroupKey(values, shownKeys_, codePage_, key);
  const std::uint64_t item = FindGroupItem(key);
  if (item != kNoItem)
    storage_->counts[item] += count;
  else
    AddGroup(values, key, count);
}

// Puts a slot into the compact index.
void ResultTable::Storage::PlaceCompact(std::uint32_t tag, std::uint64_t itemPlusOne) {
  std::size_t i = tag >> tagShift;
  CompactSlot* place = compactSlots();
  while (place[i].itemPlusOne != 0)
    i = (i + 1) & compactMask;
  place[i] = {tag, static_cast<std::uint32_t>(itemPlusOne)};
}

// Makes room in the compact index (up to three quarters full: 11 to 21 bytes of slots per
// group), moving the wide slots into it the first time.
void ResultTable::Storage::GrowCompact() {
  const std::size_t count = std::max<std::size_t>(std::bit_ceil((used + 1) * 2), compactCount * 2);
  // Fresh pages read as zero: every slot starts empty.
  GrowableRegion grown;
  grown.Commit(count * sizeof(CompactSlot));
  std::swap(grown, compactRegion);
  const std::size_t oldCount = std::exchange(compactCount, count);
  compactMask = count - 1;
  tagShift = 32 - std::countr_zero(count);
  const auto* old = reinterpret_cast<const CompactSlot*>(grown.data());
  for (std::size_t o = 0; o < oldCount; ++o) {
    if (old[o].itemPlusOne != 0)
      PlaceCompact(old[o].tag, old[o].itemPlusOne);
  }
  for (const Slot& slot : slots) {
    if (slot.itemPlusOne != 0)
      PlaceCompact(SlotTag(slot.hash), slot.itemPlusOne);
  }
  std::vector<Slot>().swap(slots);
  compact = true;
}

// Out of line: it runs once per group, the lookup above once per record.
__attribute__((noinline)) void ResultTable::AddGroup(const ValueSet& values, const GroupKey& key,
                                                     std::uint64_t count) {
  Storage& s = *storage_;
  if (s.rowStart.size() >= Storage::kMostGroups)
    throw std::bad_alloc();
  if (s.compact || s.used + 1 > Storage::kMostWideGroups) {
    if (!s.compact || (s.used + 1) * 4 > s.compactCount * 3)
      s.GrowCompact();
    AddRecordRow(values);
    const std::uint64_t item = s.rowStart.size() - 1;
    s.counts[item] = count;
    s.PlaceCompact(SlotTag(key.hash), item + 1);
    ++s.used;
    return;
  }
  AddRecordRow(values);
  s.counts[s.rowStart.size() - 1] = count;
  if ((s.used + 1) * 2 > s.slots.size()) {
    std::vector<Storage::Slot> old(std::max<std::size_t>(64, s.slots.size() * 2));
    old.swap(s.slots);
    s.slotMask = s.slots.size() - 1;
    const std::size_t mask = s.slotMask;
    for (const Storage::Slot& slot : old) {
      if (slot.itemPlusOne == 0)
        continue;
      std::size_t i = slot.hash & mask;
      while (s.slots[i].itemPlusOne != 0)
        i = (i + 1) & mask;
      s.slots[i] = slot;
    }
  }
  const std::uint64_t item = s.rowStart.size() - 1;
  const std::size_t mask = s.slotMask;
  std::size_t i = key.hash & mask;
  while (s.slots[i].itemPlusOne != 0)
    i = (i + 1) & mask;
  Storage::Slot& slot = s.slots[i];
  slot = {key.hash, item + 1, s.rowStart[item]};
  if (key.wordCount <= Storage::kInlineWords) {
    slot.shape = key.shape;
    slot.inlineWords = key.wordCount;
    std::copy_n(key.words.begin(), key.wordCount, slot.words.begin());
  }
  ++s.used;
}

// Leave to keep records and the keepGoing pointer are not passed on: the new table starts with
// false and null.
ResultTable ResultTable::WithSameColumns() const {
  ResultTable table;
  table.columns_ = columns_;
  table.shownKeys_ = shownKeys_;
  table.valueColumns_ = valueColumns_;
  table.grouping_ = grouping_;
  table.codePage_ = codePage_;
  return table;
}

bool ResultTable::AppendRecordsOf(ResultTable&& other, const std::function<bool()>& keepGoing) {
  Storage& s = *storage_;
  Storage& o = *other.storage_;
  const std::size_t count = o.rowStart.size();
  if (grouping_) {
    // Groups in the order they first appeared in other: new ones come after this table's rows.
    ValueSet values;
    for (std::uint64_t item = 0; item < count; ++item) {
      // A few milliseconds of work between looks, at most.
      if (item % kRowsBetweenLooks == 0 && item > 0 && keepGoing && !keepGoing())
        return false;
      values.Clear();
      for (std::size_t c = 0; c < shownKeys_.size(); ++c) {
        const std::string_view cell = other.StoredCell(item, static_cast<int>(c));
        const int k = shownKeys_[c];
        std::memcpy(values.bytes[k].data(), cell.data(), cell.size());
        values.length[k] = cell.size();
      }
      AddToGroup(values, o.counts[item]);
    }
  } else {
    const std::uint64_t shift = s.arena.Adopt(std::move(o.arena));
    for (std::uint64_t item = 0; item < count; ++item) {
      if (!inAppendOrder_)
        order_.push_back(s.rowStart.size());
      s.rowStart.push_back(o.rowStart[item] + shift);
    }
    rowCount_ += count;
  }
  other.DeleteAllRows();
  return true;
}

void ResultTable::ApplyMinimumGroupSize(std::string_view minGroup) {
  if (minGroup.empty() || !grouping_)
    return;
  const int minimum = ReadLeadingNumber(minGroup);
  const auto& counts = storage_->counts;
  MaterializeOrder();
  std::erase_if(order_, [&](std::uint64_t item) {
    return static_cast<std::int64_t>(counts[item]) < minimum;
  });
  rowCount_ = order_.size();
}

std::string_view ResultTable::KeyCell(std::size_t row, int column) const {
  if (row >= rowCount_ || column < 1 || column > static_cast<int>(shownKeys_.size()))
    return {};
  return StoredCell(itemData(row), column - 1);
}

std::size_t ResultTable::KeyCells(std::size_t row,
                                  std::array<std::string_view, kKeyCount>& cells) const {
  const std::size_t count = shownKeys_.size();
  // A row of no key cells may have no storage at all.
  if (row >= rowCount_ || count == 0)
    return 0;
  const char* p = storage_->arena.At(storage_->rowStart[itemData(row)]);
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
  return storage_->counts[itemData(row)];
}

std::string ResultTable::Cell(std::size_t row, int column) const {
  if (row >= rowCount_ || column < 0 || column >= ColumnCount())
    return {};
  switch (columns_[static_cast<std::size_t>(column)].kind) {
    case ColumnKind::kNumber:
      // Worked out from the position, so rows are numbered from 1 downwards again after every
      // sort.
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
  const std::uint64_t item = itemData(row);
  if (!cells) {
    __builtin_prefetch(&storage_->rowStart[item]);
    if (grouping_)
      __builtin_prefetch(&storage_->counts[item]);
    return;
  }
  const char* p = storage_->arena.At(storage_->rowStart[item]);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
}

std::optional<std::size_t> ResultTable::FindRowByItemData(std::uint64_t itemData) const {
  if (inAppendOrder_) {
    if (itemData >= rowCount_)
      return std::nullopt;
    return static_cast<std::size_t>(itemData);
  }
  const auto it = std::find(order_.begin(), order_.end(), itemData);
  if (it == order_.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - order_.begin());
}

void ResultTable::SortRows(int column, bool descending) {
  std::vector<std::uint64_t> order = SortedOrder(column, descending);
  if (!order.empty())
    ApplyOrder(std::move(order));
}

std::vector<std::uint64_t> ResultTable::SortedOrder(int column, bool descending) const {
  if (column < 1 || column > valueColumns_ || rowCount_ < 2)
    return {};
  const bool byCount = columns_[static_cast<std::size_t>(column)].kind == ColumnKind::kCount;
  if (storage_->rowStart.size() > UINT32_MAX)
    return SortedOrderByComparison(column, byCount, descending);
  // Keys in the rows' present order: the radix sort keeps that order among equal keys, which is
  // what makes the sort stable in both directions.
  const auto cellOf = [&](std::uint32_t item) { return StoredCell(item, column - 1); };
  std::vector<TextSortEntry> entries(rowCount_);
  for (std::size_t p = 0; p < rowCount_; ++p) {
    TextSortEntry& entry = entries[p];
    entry.item = static_cast<std::uint32_t>(itemData(p));
    if (byCount)
      entry.key = storage_->counts[entry.item];
    else
      entry.key = OrderedFormKey(cellOf(entry.item), 0, codePage_, entry.length);
    if (descending)
      entry.key = ~entry.key;
  }
  {
    std::vector<TextSortEntry> scratch(entries.size());
    StableTextSort(entries.data(), scratch.data(), entries.size(), cellOf, codePage_, descending);
  }
  std::vector<std::uint64_t> order(entries.size());
  for (std::size_t p = 0; p < entries.size(); ++p)
    order[p] = entries[p].item;
  return order;
}

std::vector<std::uint64_t> ResultTable::SortedOrderByComparison(int column, bool byCount,
                                                                bool descending) const {
  std::vector<std::uint64_t> order(rowCount_);
  for (std::size_t p = 0; p < rowCount_; ++p)
    order[p] = itemData(p);
  const auto less = [&](std::uint64_t a, std::uint64_t b) {
    if (byCount)
      return storage_->counts[a] < storage_->counts[b];
    return MbcsCompare(StoredCell(a, column - 1), StoredCell(b, column - 1), codePage_) < 0;
  };
  if (descending)
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return less(b, a); });
  else
    std::stable_sort(order.begin(), order.end(), less);
  return order;
}

void ResultTable::ApplyOrder(std::vector<std::uint64_t> order) {
  if (order.size() != rowCount_)
    return;
  order_ = std::move(order);
  inAppendOrder_ = false;
}

void ResultTable::MaterializeOrder() {
  if (!inAppendOrder_)
    return;
  order_.resize(rowCount_);
  for (std::size_t p = 0; p < rowCount_; ++p)
    order_[p] = p;
  inAppendOrder_ = false;
}

std::size_t ResultTable::MemoryBytes() const {
  const Storage& s = *storage_;
  return s.arena.CapacityBytes() + s.rowStart.CommittedBytes() + s.counts.CommittedBytes() +
         s.slots.capacity() * sizeof(Storage::Slot) + s.compactRegion.committed() +
         order_.capacity() * sizeof(std::uint64_t);
}

}  // namespace skerrivel
