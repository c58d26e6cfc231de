// The rows of the result list: "No", one cell per shown key, "count" while grouping. The only copy
// of the rows in the program; the window's model and the CSV export read it directly.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/counted.h"
#include "engine/core/keep_going.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/rule/value_set.h"
#include "engine/text/code_page.h"
#include "engine/text/text_sort.h"

namespace skerrivel {

struct GroupKey;

enum class ColumnKind { kNumber, kKey, kCount };

// Columns by position: "No" at 0, then the value columns 1..valueColumns, one per shown key and
// "count" last while grouping.
inline constexpr int kNumberColumn = 0;
inline constexpr int kMostValueColumns = kKeyCount + 1;

struct Column {
  ColumnKind kind = ColumnKind::kNumber;
  std::optional<KeyIndex> key;  // the key a kKey column shows; none for the others
  std::string title;            // bytes of the code page ("No", the key's begin string, "count")
};

// The index a row got when it was appended (0 for the first row of a run). It stays with the row
// when rows are reordered, so it names a row whatever its position.
using ItemData = Counted<struct ItemDataTag, std::uint64_t>;

// Owns its rows. Not thread-safe: one thread fills it (a pick-up may fill a fresh table off the
// user-interface thread), then it is handed over and only that thread reads or changes it.
// Rows are addressed by position (0 = top, the order shown) or by itemData, the index a row got
// when it was appended, which stays with it when rows are reordered.
class ResultTable {
 public:
  ResultTable();
  ~ResultTable();
  ResultTable(ResultTable&&) noexcept;
  ResultTable& operator=(ResultTable&&) noexcept;

  // Rebuilds the columns for this rule and these conditions and deletes every row.
  void BuildColumns(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage);

  // Deletes every row; the columns stay.
  void DeleteAllRows();
  // DeleteAllRows for a table emptied and refilled again and again (a stream of rows taken away
  // as they come, a copy of groups made again): its memory is kept for the next rows, except a
  // compact group index's (many groups), which is let go.
  void DeleteAllRowsKeepingMemory();
  // Appends a row for the record: "No" = position + 1, the shown keys' values, count 1.
  void AddRecordRow(const ValueSet& values);
  // Counts the record into the row of its group (the grouped, shown keys' values equal by
  // MbcsCompare), or appends a row for a new group: one lookup per record.
  void CountIntoGroup(const ValueSet& values) { AddToGroup(values, 1); }
  // CountIntoGroup in two steps, for a counter that keeps several lookups in flight: the record's
  // key made and its place in the index fetched ahead, then, a little later, the count.
  void MakeKeyAndPrefetch(const ValueSet& values, GroupKey& key) const;
  void CountIntoGroup(const ValueSet& values, const GroupKey& key) { AddToGroup(values, key, 1); }
  // CountIntoGroup for a group counted elsewhere (a partial report's): its records at once.
  void CountRecordsIntoGroup(const ValueSet& values, std::uint64_t records) {
    AddToGroup(values, records);
  }
  // The position of the row of the group the record falls in, while grouping and before any
  // sort or minimum group size; nullopt when it has none. Not for a table that keeps records.
  std::optional<std::size_t> FindGroupRow(const ValueSet& values);
  // Whether the groups are so many that a lookup lands anywhere in a large index and waits on
  // memory: then the two steps above pay.
  // Inline and kept apart from the storage: it is asked once per record.
  bool GroupsAreMany() const { return groupsAreMany_; }
  // For a table filled only to be merged with others (the parts of a file, each scanned on a
  // thread of its own): once it holds more than 65536 groups, of fewer than two records each on
  // average, it keeps the records counted after that as they come, to be grouped when the tables
  // are merged (AppendRecordsOfAll, on all threads). Nearly every such record would start a group
  // here and again in the merged table, in two large indexes; this way it is looked up once. Until
  // merged, such a table shows only the groups counted before. may false: a table that has not
  // started keeping records never does (one that has goes on).
  void KeepRecordsOnceGroupsAreMany(bool may = true);
  // Whether the table holds records kept instead of counted.
  bool KeepsRecords() const;
  // Asked between slices of long work inside a record's counting (growing an index of millions
  // of groups), so that a cancel is seen there too; once it says no, the table is only fit to be
  // thrown away. Null: never asked. Not owned: the caller clears it before it goes.
  void SetKeepGoing(const KeepGoing* keepGoing);
  // An empty table with the same columns, grouping and code page.
  ResultTable WithSameColumns() const;
  // Appends the rows of other, a table of the same columns, as if its records had come after
  // this table's: while grouping, a group already here takes over the other row's count. Both
  // tables must still hold their rows in the order they were added (not sorted, no minimum group
  // size applied). Rows that are not grouped join without being copied. Leaves other empty.
  // Asks keepGoing every few milliseconds of work while merging groups; when it says no, stops at
  // once and returns false, leaving this table with only part of other's groups.
  bool AppendRecordsOf(ResultTable&& other, const KeepGoing& keepGoing = {});
  // AppendRecordsOf for rows that are not grouped, their cells copied into this table's own memory,
  // and other left empty with its memory kept for its next rows: a table filled and emptied
  // again and again in small batches (a followed file's) then takes no fresh memory each time,
  // whose every page the system must clear (dear in a virtual machine), nor a region per batch.
  // Grouped tables are merged as AppendRecordsOf merges them.
  void AppendCopiesOf(ResultTable& other);
  // The rows' memory grows in ordinary pages from now on, for a table that takes small batches
  // for as long as it lives (GrowableRegion::PreferSmallPages); until its rows are deleted.
  void GrowInSmallPages();
  // Exchanges the rows of two tables of the same columns, with their order and the memory they
  // are in.
  void SwapRows(ResultTable& other);
  // AppendRecordsOf of each of others in turn, for tables of many groups that may keep records
  // (this one too: its kept records are counted first), with the work spread over up to threads
  // threads at once: each thread counts the groups whose hashes fall in its share and enters them
  // in its own stretch of the index, and the groups are then put in the order they first
  // appeared. Rows, order and counts are those of AppendRecordsOf; the rows' cells are taken over
  // where they lie, not copied. Asks keepGoing on the calling thread only, every few
  // milliseconds; when it says no, stops and returns false, leaving this table empty.
  bool AppendRecordsOfAll(std::vector<ResultTable> others, unsigned threads,
                          const KeepGoing& keepGoing);
  // Kept records are handed out to AppendRecordsOfAll's threads in runs of this many.
  static constexpr std::uint64_t kKeptRun = 16384;
  // AppendRecordsOf for rows that are not grouped, each new row placed where a stable sort by the
  // column puts it: after the rows it sorts equal to, in the order the rows came. The table may be
  // in any order so long as it is the column's. Returns the new rows' positions, ascending.
  // The new rows are copied (AppendCopiesOf): other is left empty, its memory kept.
  std::vector<std::size_t> InsertRecordsInOrder(ResultTable& other, int column, bool descending);
  // A table of this table's groups and counts (while grouping), in the order the groups first
  // appeared, to be sorted or cut to the minimum group size while this one goes on counting.
  ResultTable CopyOfGroups() const;
  // Makes this table what other.CopyOfGroups() would give, in the memory it holds already: a
  // reader that takes a copy at every change hands the last one back to be filled again instead
  // of mapping fresh memory each time and freeing the old.
  void BecomeCopyOfGroups(const ResultTable& other);
  // Removes the groups counting fewer than minimum records, keeping order. Does nothing when no
  // minimum is set or grouping is off.
  void ApplyMinimumGroupSize(std::optional<int> minimum);

  std::size_t RowCount() const { return rowCount_; }
  std::int64_t lastRow() const { return static_cast<std::int64_t>(rowCount_) - 1; }
  int valueColumns() const { return valueColumns_; }
  bool grouping() const { return grouping_; }
  // The key of each value column that shows one, in column order.
  const std::vector<KeyIndex>& shownKeys() const { return shownKeys_; }
  // Whether the key has a column.
  bool ShowsKey(KeyIndex key) const {
    return std::find(shownKeys_.begin(), shownKeys_.end(), key) != shownKeys_.end();
  }
  const CodePage& codePage() const { return codePage_; }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const Column& column(int i) const { return columns_[static_cast<std::size_t>(i)]; }
  const std::vector<Column>& columns() const { return columns_; }

  // The value cell of a key column (1..valueColumns, not "count"); empty for a row or column that
  // does not exist. Points into the table: valid until the table changes.
  std::string_view KeyCell(std::size_t row, int column) const;
  // The value cells of a row's key columns, in column order, read in one pass over the row (for
  // readers of whole rows); returns how many there are. Valid until the table changes.
  std::size_t KeyCells(std::size_t row, std::array<std::string_view, kKeyCount>& cells) const;
  std::uint64_t Count(std::size_t row) const;
  // Any cell as text: "No", a key value, or the count in decimal; empty when out of range.
  std::string Cell(std::size_t row, int column) const;

  ItemData itemData(std::size_t row) const { return ItemData{ItemOf(row)}; }
  // Hints that the row at position row will be read soon. After a sort rows sit in random places,
  // and readers going through all rows wait on memory unless they ask ahead: call it for a row
  // about 16 positions ahead (fetches where its cells lie) and again about 8 ahead (the cells).
  void PrefetchRow(std::size_t row, bool cells) const;
  std::optional<std::size_t> FindRowByItemData(ItemData itemData) const;

  // Reorders all rows by the column's texts (the count column by number), stable for equal texts.
  void SortRows(int column, bool descending);
  // SortRows in two steps, so that a window can sort on another thread while it keeps painting:
  // the new order (itemData by position) worked out without changing the table (empty when the
  // column does not sort: not 1..valueColumns, or fewer than two rows), then applied.
  std::vector<ItemData> SortedOrder(int column, bool descending) const;
  // SortedOrder asking keepGoing every few milliseconds of work; nullopt once it said no. Only
  // reads the table, so it may run on another thread while nothing changes the table.
  std::optional<std::vector<ItemData>> SortedOrderUnlessStopped(int column, bool descending,
                                                                const KeepGoing& keepGoing) const;
  // Returns the order it replaced (empty when the rows were in appending order, or when order does
  // not fit), so that the caller can free it where that costs nothing.
  std::vector<ItemData> ApplyOrder(std::vector<ItemData> order);

  // Bytes held by the table, for the memory figures of the benchmarks.
  std::size_t MemoryBytes() const;

 private:
  struct Storage;
  // AppendRecordsOfAll's work, in result_table_merge.cpp.
  friend class ParallelGroupMerge;
  // The wide index slots' limit in a table that may keep records.
  static constexpr std::size_t kWideGroupsWhenKeeping = 4096;
  // Groups merged between two looks at whether to go on: well under a millisecond of work.
  static constexpr std::uint64_t kRowsBetweenLooks = 4096;
  // The plain comparison sort, for tables with more rows than the fast sort's 32-bit items.
  std::vector<ItemData> SortedOrderByComparison(int column, bool byCount, bool descending) const;
  // itemData(row) as the number the storage is indexed by.
  std::uint64_t ItemOf(std::size_t row) const { return inAppendOrder_ ? row : order_[row].value(); }
  // CountIntoGroup for a record that stands for count records.
  void AddToGroup(const ValueSet& values, std::uint64_t count);
  // AddToGroup with the record's key already made.
  void AddToGroup(const ValueSet& values, const GroupKey& key, std::uint64_t count);
  // Merges other's groups a few at a time, their index slots asked for ahead: with millions of
  // groups every lookup lands in a different place in memory.
  bool AppendGroupsOf(const ResultTable& other, const KeepGoing& keepGoing);
  // Counts the records other kept instead of counting them, in the order they came.
  bool CountKeptRecordsOf(const ResultTable& other, const KeepGoing& keepGoing);
  // Counts count records of the cells each nextCells gives (as a row holds them, returning the
  // record's count), a few at a time, their index slots asked for ahead.
  template <typename NextCells>
  bool CountBatched(std::uint64_t count, const NextCells& nextCells, const KeepGoing& keepGoing);
  void KeepRecord(const ValueSet& values);
  // Gives the index of a table merged on threads its items, asking keepGoing (when given) every
  // few milliseconds; false when it said no (the table is then only fit to be thrown away).
  bool MapMergedGroupItems(const KeepGoing* keepGoing);
  // Counts this table's own kept records into its groups and stops keeping them.
  bool CountOwnKeptRecords(const KeepGoing& keepGoing);
  // Starts keeping records when a table that may has just passed kMostWideGroups groups of few
  // records.
  void MaybeStartKeepingRecords();
  // A new group's row and its place in the index.
  void AddGroup(const ValueSet& values, const GroupKey& key, std::uint64_t count);
  // Gives order_ its entries (0, 1, 2, ...) before the order first changes.
  void MaterializeOrder();
  // Appends the row starts of other's rows (not grouped), each moved by shifts (RowArena::Adopt's
  // or CopyIn's) to where this table's arena has their cells now.
  void AppendRowStarts(const ResultTable& other, const std::vector<std::uint64_t>& shifts);

  std::vector<Column> columns_;
  std::vector<KeyIndex> shownKeys_;  // the key of each value column that shows one
  int valueColumns_ = 0;
  bool grouping_ = false;
  bool mayKeepRecords_ = false;
  bool groupsAreMany_ = false;  // the index is compact and records are counted, not kept
  CodePage codePage_;

  // Until a sort or a minimum group size reorders them, rows stand in the order they were added
  // and order_ stays empty: 8 bytes per row not spent on the common case.
  bool inAppendOrder_ = true;
  std::size_t rowCount_ = 0;
  std::vector<ItemData> order_;  // position -> itemData, once not in appending order
  std::unique_ptr<Storage> storage_;
  // SetKeepGoing's: kept here, for the work a table merged on threads leaves to the first lookup.
  const KeepGoing* keepGoing_ = nullptr;
};

}  // namespace skerrivel
