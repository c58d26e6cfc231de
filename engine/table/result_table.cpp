// Reading the rows, stored once, compactly: each row's cells packed in an arena. Filling is in
// table_filler.cpp, ordering in table_order.cpp.
#include "engine/table/result_table.h"

#include <algorithm>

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
  // The operand of sizeof is not evaluated, so front() is not called and an empty vector is fine
  // here.
  for (const auto& spilled : items->spilled)
    bytes += spilled.capacity() * sizeof(spilled.front());
  return bytes;
}

}  // namespace

ResultTable::ResultTable() : storage_(std::make_unique<Storage>()) {}
ResultTable::ResultTable(TableColumns columns)
    : columns_(std::move(columns)), storage_(std::make_unique<Storage>()) {}
// Defined here, where Storage is a complete type, because destroying or replacing storage_ has to
// delete one.
ResultTable::~ResultTable() = default;
ResultTable::ResultTable(ResultTable&&) noexcept = default;
ResultTable& ResultTable::operator=(ResultTable&&) noexcept = default;

std::string_view ResultTable::KeyCell(std::size_t row, int column) const {
  // Key columns start at 1, so column 1 is key cell 0; the lower bound also keeps column - 1 from
  // wrapping when it becomes a size_t.
  if (row >= rowCount_ || column < 1 || column > static_cast<int>(columns_.shownKeys().size()))
    return {};
  return storage_->Cell(ItemOf(row), static_cast<std::size_t>(column - 1));
}

// Fills cells from the front and returns how many it set; entries from that count on keep their
// old contents. The views point into the arena's bytes, nothing is copied.
std::size_t ResultTable::KeyCells(std::size_t row,
                                  std::array<std::string_view, kKeyCount>& cells) const {
  const std::size_t count = columns_.shownKeys().size();
  // A row of no key cells may have no storage at all.
  if (row >= rowCount_ || count == 0)
    return 0;
  const char* p = storage_->arena.At(storage_->rowStart[ItemOf(row)]);
  // Cells have no index, so each is reached by stepping over the one before: the bytes 2 a b 0 1 c
  // give "ab", "" and "c", with p moving on by 3, 1 and 2.
  for (std::size_t c = 0; c < count; ++c) {
    const auto length = static_cast<unsigned char>(*p);
    cells[c] = {p + 1, length};
    p += 1 + length;
  }
  return count;
}

std::uint64_t ResultTable::Count(std::size_t row) const {
  if (!columns_.grouping() || row >= rowCount_)
    return 0;
  return storage_->counts[ItemOf(row)];
}

std::string ResultTable::Cell(std::size_t row, int column) const {
  if (row >= rowCount_ || column < 0 || column >= columns_.ColumnCount())
    return {};
  switch (columns_.column(column).kind) {
    case ColumnKind::kNumber:
      // The number is the row's present position, not its itemData, so it counts from 1 in
      // whatever order the rows are shown.
      return std::to_string(row + 1);
    case ColumnKind::kCount:
      return std::to_string(Count(row));
    case ColumnKind::kKey:
      break;
  }
  return std::string(KeyCell(row, column));
}

// Meant to be called in two steps: without cells it fetches the row's offset and count, later with
// cells it fetches the row's bytes. The second step reads rowStart itself, so it waits on memory
// if the first did not run early enough.
void ResultTable::PrefetchRow(std::size_t row, bool cells) const {
  if (row >= rowCount_)
    return;
  const std::uint64_t item = ItemOf(row);
  if (!cells) {
    __builtin_prefetch(&storage_->rowStart[item]);
    if (columns_.grouping())
      __builtin_prefetch(storage_->counts.AddressOf(item));
    return;
  }
  const char* p = storage_->arena.At(storage_->rowStart[item]);
  __builtin_prefetch(p);
  // A longer row may run on past the first cache line; for a short one the address may lie beyond
  // it, which a prefetch tolerates.
  __builtin_prefetch(p + 64);
}

std::optional<std::size_t> ResultTable::FindRowByItemData(ItemData itemData) const {
  // In append order the itemData is the row number. Otherwise order_ is searched from the start,
  // in time linear in the rows: with order_ 2, 0, 1, itemData 0 is found at row 1.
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

// Sums capacity and committed bytes rather than bytes in use, so room kept for growth counts too.
std::size_t ResultTable::MemoryBytes() const {
  const Storage& s = *storage_;
  return s.arena.CapacityBytes() + s.rowStart.CommittedBytes() + s.counts.CommittedBytes() +
         s.groups.MemoryBytes() + s.keptRecords.CapacityBytes() +
         s.keptRunStarts.capacity() * sizeof(std::uint64_t) + order_.capacity() * sizeof(ItemData) +
         MergedItemsBytes(s.mergedItems.get());
}

}  // namespace skerrivel
