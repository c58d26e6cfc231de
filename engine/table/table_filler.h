// Filling a result table: records appended as rows or counted into their groups, and tables filled
// apart (a file's parts, several files) merged into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/keep_going.h"
#include "engine/rule/value_set.h"
#include "engine/table/result_table.h"

namespace skerrivel {

struct GroupKey;

// Fills the table it is given, which must outlive it. Not thread-safe, like the table: one
// thread fills a table at a time, and nothing reads it meanwhile. Several fillers of one table
// (one after the other) see the same state: it lives in the table.
class TableFiller {
 public:
  explicit TableFiller(ResultTable& table) : table_(table) {}

  const TableColumns& columns() const { return table_.columns_; }

  // Appends a row for the record: "No" = position + 1, the shown keys' values, count 1.
  void AddRecordRow(const ValueSet& values) { AppendRow(table_, values); }
  // Counts the record into the row of its group (the grouped, shown keys' values equal by
  // MbcsCompare), or appends a row for a new group: one lookup per record.
  void CountIntoGroup(const ValueSet& values) { AddToGroup(table_, values, 1); }
  // CountIntoGroup in two steps, for a counter that keeps several lookups in flight: the record's
  // key made and its place in the index fetched ahead, then, a little later, the count.
  void MakeKeyAndPrefetch(const ValueSet& values, GroupKey& key) const;
  void CountIntoGroup(const ValueSet& values, const GroupKey& key) {
    AddToGroup(table_, values, key, 1);
  }
  // CountIntoGroup for a group counted elsewhere (a partial report's): its records at once.
  void CountRecordsIntoGroup(const ValueSet& values, std::uint64_t records) {
    AddToGroup(table_, values, records);
  }
  // The position of the row of the group the record falls in, while grouping and before any
  // sort or minimum group size; nullopt when it has none. Not for a table that keeps records.
  std::optional<std::size_t> FindGroupRow(const ValueSet& values);
  // Whether the groups are so many that a lookup lands anywhere in a large index and waits on
  // memory: then the two steps above pay. Inline: it is asked once per record.
  bool GroupsAreMany() const { return table_.groupsAreMany_; }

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
  // Deletes every row and group, and the memory they were in; the columns stay.
  void DeleteAllRows();

  // Appends the rows of other, a table of the same columns, as if its records had come after
  // this table's: while grouping, a group already here takes over the other row's count. Both
  // tables must still hold their rows in the order they were added (not sorted, no minimum group
  // size applied). Rows that are not grouped join without being copied. Leaves other empty.
  // Asks keepGoing every few milliseconds of work while merging groups; when it says no, stops at
  // once and returns false, leaving this table with only part of other's groups.
  bool AppendRecordsOf(ResultTable&& other, const KeepGoing& keepGoing = {});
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

  // A table of table's groups and counts (while grouping), in the order the groups first
  // appeared, each with its itemData, to be sorted or cut to the minimum group size while table
  // goes on counting; counting goes on in the copy too.
  static ResultTable CopyOfGroups(const ResultTable& table);

 private:
  // TableReuse fills tables again in memory they hold already, through the steps below.
  friend class TableReuse;
  // The wide index slots' limit in a table that may keep records.
  static constexpr std::size_t kWideGroupsWhenKeeping = 4096;
  // Groups merged between two looks at whether to go on: well under a millisecond of work.
  static constexpr std::uint64_t kRowsBetweenLooks = 4096;

  // The steps taken for every record are handed the table itself: reached through the filler,
  // each would wait on one load more per record, and a scan of millions of records pays it.
  static void AppendRow(ResultTable& table, const ValueSet& values);
  // CountIntoGroup for a record that stands for count records.
  static void AddToGroup(ResultTable& table, const ValueSet& values, std::uint64_t count);
  // AddToGroup with the record's key already made.
  static void AddToGroup(ResultTable& table, const ValueSet& values, const GroupKey& key,
                         std::uint64_t count);
  // A new group's row and its place in the index.
  static void AddGroup(ResultTable& table, const ValueSet& values, const GroupKey& key,
                       std::uint64_t count);
  static void KeepRecord(ResultTable& table, const ValueSet& values);
  // Starts keeping records when a table that may has just passed kMostWideGroups groups of few
  // records.
  static void MaybeStartKeepingRecords(ResultTable& table);
  // Merges other's groups a few at a time, their index slots asked for ahead: with millions of
  // groups every lookup lands in a different place in memory.
  bool AppendGroupsOf(const ResultTable& other, const KeepGoing& keepGoing);
  // Counts the records other kept instead of counting them, in the order they came.
  bool CountKeptRecordsOf(const ResultTable& other, const KeepGoing& keepGoing);
  // Counts count records of the cells each nextCells gives (as a row holds them, returning the
  // record's count), a few at a time, their index slots asked for ahead.
  template <typename NextCells>
  bool CountBatched(std::uint64_t count, const NextCells& nextCells, const KeepGoing& keepGoing);
  // Gives the index of a table merged on threads its items, asking keepGoing (when given) every
  // few milliseconds; false when it said no (the table is then only fit to be thrown away).
  bool MapMergedGroupItems(const KeepGoing* keepGoing);
  // Counts this table's own kept records into its groups and stops keeping them.
  bool CountOwnKeptRecords(const KeepGoing& keepGoing);
  // Appends the row starts of other's rows (not grouped), each moved by shifts (RowArena::Adopt's
  // or CopyIn's) to where this table's arena has their cells now.
  void AppendRowStarts(const ResultTable& other, const std::vector<std::uint64_t>& shifts);

  ResultTable& table_;
};

}  // namespace skerrivel
