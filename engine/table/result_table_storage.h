// Where a ResultTable keeps its rows, for the files that implement the table: the rows' bytes,
// where each row starts and the groups' counts, which readers read, and beside them the group
// index and the records kept for a merge, which only the filling side touches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/growable_region.h"
#include "engine/core/row_arena.h"
#include "engine/table/group_counts.h"
#include "engine/table/group_index.h"
#include "engine/table/result_table.h"

namespace skerrivel {

// The items of the groups of a table merged on threads (TableFiller::AppendRecordsOfAll), for its
// index: until a lookup first needs them, each slot names its group by the number its owner (the
// thread whose share of the buckets holds the slot) gave it. A run that only writes the table out
// never maps them (16 million slots at ten million groups).
struct MergedGroupItems {
  std::array<std::uint8_t, GroupIndex::kBuckets> ownerOfBucket{};
  std::vector<RegionArray<std::uint32_t>> itemOfGroup;  // per owner, per group
  // Per owner: the groups its stretch could not hold (tag, group), entered once mapped.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> spilled;
  std::size_t mappedSlots = 0;  // slots mapped so far, from the first
};

struct ResultTable::Storage {
  RowArena arena;
  RegionArray<std::uint64_t> rowStart;  // itemData -> arena offset of the row's first cell
  GroupCounts counts;                   // itemData -> records in the group (grouping only)

  // The filling side's.
  GroupIndex groups;
  // Records kept as they came instead of counted (KeepRecordsOnceGroupsAreMany): their shown cells
  // back to back, as a row holds them.
  RowArena keptRecords;
  std::uint64_t keptCount = 0;
  bool keepingRecords = false;
  // Where every kKeptRun-th record starts in keptRecords, so that AppendRecordsOfAll can hand
  // out runs of them.
  std::vector<std::uint64_t> keptRunStarts;
  // Set by AppendRecordsOfAll until the items are mapped (TableFiller::MapMergedGroupItems).
  std::unique_ptr<MergedGroupItems> mergedItems;

  // The key cell cellIndex (0-based) of the row with this itemData. Inline: the sort re-reads
  // cells where their prefixes tie, and a call per read would double its time.
  std::string_view Cell(std::uint64_t item, std::size_t cellIndex) const {
    const char* p = arena.At(rowStart[item]);
    for (std::size_t i = 0; i < cellIndex; ++i)
      p += 1 + static_cast<unsigned char>(*p);
    return {p + 1, static_cast<unsigned char>(*p)};
  }
};

}  // namespace skerrivel
