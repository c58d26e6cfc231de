// Filling a table: rows written into its arena, groups found by GroupIndex, tables filled apart
// appended one after another. The merge on several threads is in table_filler_merge.cpp.
#include "engine/table/table_filler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/table/group_index.h"
#include "engine/table/group_key.h"
#include "engine/table/result_table_storage.h"

namespace skerrivel {
namespace {

// Writes the shown keys' values one after the other into arena, each a length byte and its
// bytes; returns where they start.
std::uint64_t WriteCells(const ValueSet& values, const std::vector<KeyIndex>& keys,
                         RowArena& arena) {
  // The sizes are summed first so that one Allocate takes the whole row in one piece, which
  // readers walk from length byte to length byte. The cells "ab" and "" take 3 + 1 = 4 bytes; an
  // empty value still needs its length byte, or the cells after it would be misread. With one byte
  // for the length, a value may have at most 255 bytes.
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

void TableFiller::DeleteAllRows() {
  ResultTable& t = table_;
  t.order_.clear();
  // clear() alone would keep the vector's memory.
  t.order_.shrink_to_fit();
  t.inAppendOrder_ = true;
  t.rowCount_ = 0;
  t.storage_ = std::make_unique<ResultTable::Storage>();
  t.groupsAreMany_ = false;
  // The new storage has a new index, which does not have the wide-group limit of a table that may
  // keep records. The flag lives in the table and outlives the storage, so the limit is set again
  // from it.
  KeepRecordsOnceGroupsAreMany(t.mayKeepRecords_);
}

void TableFiller::AppendRow(ResultTable& t, const ValueSet& values) {
  ResultTable::Storage& s = *t.storage_;
  // Read before the push: the number of rows so far is the new row's itemData.
  const std::uint64_t item = s.rowStart.size();
  s.rowStart.push_back(WriteCells(values, t.columns_.shownKeys(), s.arena));
  if (t.columns_.grouping())
    s.counts.push_back(1);
  // Once rows have been reordered, positions are looked up in order_, so a new row needs an entry
  // there too; it goes to the bottom.
  if (!t.inAppendOrder_)
    t.order_.push_back(ItemData{item});
  ++t.rowCount_;
}

void TableFiller::AddToGroup(ResultTable& t, const ValueSet& values, std::uint64_t count) {
  // Tested before the key is made, since a kept record is not looked up until the tables are
  // merged.
  if (t.storage_->keepingRecords) {
    KeepRecord(t, values);
    return;
  }
  GroupKey key;
  MakeGroupKey(values, t.columns_.shownKeys(), t.columns_.lineEndCrCells(), t.columns_.codePage(),
               key);
  AddToGroup(t, values, key, count);
}

void TableFiller::MakeKeyAndPrefetch(const ValueSet& values, GroupKey& key) const {
  MakeGroupKey(values, table_.columns_.shownKeys(), table_.columns_.lineEndCrCells(),
               table_.columns_.codePage(), key);
  table_.storage_->groups.Prefetch(key);
}

void TableFiller::KeepRecord(ResultTable& t, const ValueSet& values) {
  ResultTable::Storage& s = *t.storage_;
  const std::uint64_t offset = WriteCells(values, t.columns_.shownKeys(), s.keptRecords);
  // keptCount is still the number of records before this one, so the starts of records 0, 16384,
  // 32768 and so on are noted.
  if (s.keptCount % kKeptRun == 0)
    s.keptRunStarts.push_back(offset);
  ++s.keptCount;
}

void TableFiller::KeepRecordsOnceGroupsAreMany(bool may) {
  table_.mayKeepRecords_ = may;
  // Past a few thousand groups such a table's index is compact: its groups are most likely many.
  table_.storage_->groups.LimitWideGroups(may ? kWideGroupsWhenKeeping
                                              : GroupIndex::kMostWideGroups);
}

bool TableFiller::KeepsRecords() const {
  return table_.storage_->keepingRecords || table_.storage_->keptCount > 0;
}

void TableFiller::MaybeStartKeepingRecords(ResultTable& t) {
  ResultTable::Storage& s = *t.storage_;
  // Tested for equality, so the choice is made once as the index grows, when the group just past
  // the limit goes in. At that point 65537 groups with fewer than 131074 records start the
  // keeping; with more, the table goes on counting.
  if (!t.mayKeepRecords_ || s.groups.size() != GroupIndex::kMostWideGroups + 1)
    return;
  std::uint64_t records = 0;
  for (std::uint64_t item = 0; item < s.rowStart.size(); ++item)
    records += s.counts[item];
  s.keepingRecords = records < 2 * s.groups.size();
}

void TableFiller::AddToGroup(ResultTable& t, const ValueSet& values, const GroupKey& key,
                             std::uint64_t count) {
  // The items must be mapped before the lookup: until then the slots of a table merged on threads
  // hold their owners' group numbers, and a count would go to the wrong row.
  ResultTable::Storage& s = *t.storage_;
  // Not counted when stopped: the table is then thrown away.
  if (s.mergedItems && !TableFiller(t).MapMergedGroupItems(t.keepGoing_))
    return;
  const std::uint64_t item = s.groups.Find(
      key, {s.arena, s.rowStart, t.columns_.shownKeys().size(), t.columns_.codePage()});
  if (item != GroupIndex::kNone)
    s.counts.Add(item, count);
  else
    AddGroup(t, values, key, count);
}

std::optional<std::size_t> TableFiller::FindGroupRow(const ValueSet& values) {
  ResultTable::Storage& s = *table_.storage_;
  // The index yields an itemData, which equals the position only while rows stand in appending
  // order. A table that keeps records may hold the group among those, where the index does not
  // know it.
  if (!table_.columns_.grouping() || !table_.inAppendOrder_ || s.keepingRecords)
    return std::nullopt;
  if (s.mergedItems && !MapMergedGroupItems(table_.keepGoing_))
    return std::nullopt;
  const std::vector<KeyIndex>& keys = table_.columns_.shownKeys();
  const CodePage& codePage = table_.columns_.codePage();
  GroupKey key;
  MakeGroupKey(values, keys, table_.columns_.lineEndCrCells(), codePage, key);
  const std::uint64_t item = s.groups.Find(key, {s.arena, s.rowStart, keys.size(), codePage});
  if (item == GroupIndex::kNone)
    return std::nullopt;
  return static_cast<std::size_t>(item);
}

// Out of line: it runs once per group, the lookup above once per record.
__attribute__((noinline)) void TableFiller::AddGroup(ResultTable& t, const ValueSet& values,
                                                     const GroupKey& key, std::uint64_t count) {
  ResultTable::Storage& s = *t.storage_;
  s.groups.Reserve();
  AppendRow(t, values);
  const std::uint64_t item = s.rowStart.size() - 1;
  // AppendRow has entered a count of 1; a group taken over from another table with 7 records must
  // read 7.
  s.counts.Set(item, count);
  s.groups.Insert(key, item, s.rowStart[item]);
  // Runs after Insert, because it goes by an index size that includes the new group, and before
  // the next line, which reads keepingRecords. The AddToGroup that is given a key does not test
  // keepingRecords, so groupsAreMany_ must turn false here to send a counter that asks
  // GroupsAreMany() back to the one-step call, which does.
  MaybeStartKeepingRecords(t);
  t.groupsAreMany_ = s.groups.compact() && !s.keepingRecords;
}

void TableFiller::SetKeepGoing(const KeepGoing* keepGoing) {
  // Kept in two places: the table's pointer is asked while merged items are mapped inside a
  // record's counting, the index's while the index does long work of its own.
  table_.keepGoing_ = keepGoing;
  table_.storage_->groups.SetKeepGoing(keepGoing);
}

ResultTable TableFiller::CopyOfGroups(const ResultTable& table) {
  ResultTable copy = table.WithSameColumns();
  // Groups are read by itemData, not by position, into an empty table, so item 0 becomes item 0
  // again even if the source has been sorted. Records the source keeps uncounted are not copied.
  if (table.columns_.grouping())
    TableFiller(copy).AppendGroupsOf(table, {});
  return copy;
}

bool TableFiller::AppendRecordsOf(ResultTable&& other, const KeepGoing& keepGoing) {
  ResultTable::Storage& s = *table_.storage_;
  ResultTable::Storage& o = *other.storage_;
  if (table_.columns_.grouping()) {
    if (s.mergedItems && !MapMergedGroupItems(&keepGoing))
      return false;
    // Groups go first, then the kept records: other began keeping records only after those groups
    // were counted, so new groups are added in the order they first appeared. A stop in either
    // step leaves other uncleared.
    if (!AppendGroupsOf(other, keepGoing) || !CountKeptRecordsOf(other, keepGoing))
      return false;
  } else {
    // Adopt takes over only the arena; other's row starts stay in place for AppendRowStarts to
    // read.
    AppendRowStarts(other, s.arena.Adopt(std::move(o.arena)));
  }
  TableFiller(other).DeleteAllRows();
  return true;
}

void TableFiller::AppendRowStarts(const ResultTable& other,
                                  const std::vector<std::uint64_t>& shifts) {
  ResultTable& t = table_;
  ResultTable::Storage& s = *t.storage_;
  const ResultTable::Storage& o = *other.storage_;
  const std::size_t count = o.rowStart.size();
  for (std::uint64_t item = 0; item < count; ++item) {
    if (!t.inAppendOrder_)
      t.order_.push_back(ItemData{s.rowStart.size()});
    const std::uint64_t start = o.rowStart[item];
    // The high bits of a start give its segment in other's arena, and each segment has its own
    // shift: a row in segment 2 moves by shifts[2]. Moving the start is enough, as the row's
    // further cells are found from it.
    s.rowStart.push_back(start + shifts[start >> RowArena::kSegmentShift]);
  }
  t.rowCount_ += count;
}

template <typename NextCells>
bool TableFiller::CountBatched(std::uint64_t count, const NextCells& nextCells,
                               const KeepGoing& keepGoing) {
  // Enough lookups in flight to hide a trip to memory, few enough to stay in the cache.
  constexpr std::size_t kBatch = 8;
  // The look below happens only at the start of a batch, so the interval must be a multiple of the
  // batch size; here it falls on every 512th batch.
  static_assert(kRowsBetweenLooks % kBatch == 0);
  const std::vector<KeyIndex>& keys = table_.columns_.shownKeys();
  const CodePage& codePage = table_.columns_.codePage();
  std::array<ValueSet, kBatch> values;
  std::array<GroupKey, kBatch> groupKeys;
  std::array<std::uint64_t, kBatch> counts;
  for (std::uint64_t first = 0; first < count; first += kBatch) {
    // A few milliseconds of work between looks, at most.
    if (first % kRowsBetweenLooks == 0 && first > 0 && !GoesOn(keepGoing))
      return false;
    // The last batch may be short: 20 records go as 8, 8 and 4.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, count - first));
    for (std::size_t j = 0; j < n; ++j) {
      values[j].Clear();
      // nextCells steps through its source, so it must be called exactly once per record and in
      // order.
      counts[j] = nextCells(values[j]);
      MakeGroupKey(values[j], keys, table_.columns_.lineEndCrCells(), codePage, groupKeys[j]);
      table_.storage_->groups.Prefetch(groupKeys[j]);
    }
    // Lookups wait until the whole batch has been prefetched, and run in record order. Two records
    // of one new group in the same batch are therefore counted right: the first adds the row and
    // the second finds it.
    for (std::size_t j = 0; j < n; ++j)
      AddToGroup(table_, values[j], groupKeys[j], counts[j]);
  }
  return true;
}

bool TableFiller::AppendGroupsOf(const ResultTable& other, const KeepGoing& keepGoing) {
  const ResultTable::Storage& o = *other.storage_;
  const std::vector<KeyIndex>& keys = table_.columns_.shownKeys();
  // Groups in the order they first appeared in other: new ones come after this table's rows.
  std::uint64_t item = 0;
  return CountBatched(
      o.rowStart.size(),
      [&](ValueSet& values) {
        for (std::size_t c = 0; c < keys.size(); ++c) {
          const std::string_view cell = o.Cell(item, c);
          // Cells lie in column order, but the key and the new row are made from values by key, so
          // each cell goes back under its own key.
          const auto k = static_cast<std::size_t>(keys[c].value());
          std::memcpy(values.bytes[k].data(), cell.data(), cell.size());
          values.length[k] = cell.size();
        }
        // The step to the next group comes after its count is read; item is captured by reference
        // and so carries over between calls.
        return o.counts[item++];
      },
      keepGoing);
}

bool TableFiller::CountKeptRecordsOf(const ResultTable& other, const KeepGoing& keepGoing) {
  const ResultTable::Storage& o = *other.storage_;
  // Records lie back to back from the arena's start.
  const char* p = o.keptCount == 0 ? nullptr : o.keptRecords.At(0);
  // With no kept records the count is 0 and the lambda is never called, so the null p is not read.
  return CountBatched(
      o.keptCount,
      [&](ValueSet& values) {
        for (const KeyIndex key : table_.columns_.shownKeys()) {
          const auto length = static_cast<unsigned char>(*p);
          const auto k = static_cast<std::size_t>(key.value());
          std::memcpy(values.bytes[k].data(), p + 1, length);
          values.length[k] = length;
          // Nothing separates records, so p stays in step only if both tables show the same keys.
          // A record of "ab" and "c" moves it 3 + 2 = 5 bytes, to the next record's first length
          // byte.
          p += 1 + length;
        }
        return std::uint64_t{1};
      },
      keepGoing);
}

}  // namespace skerrivel
