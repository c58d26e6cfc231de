// Where a ResultTable keeps its rows, for the files that implement the table: the rows' bytes,
// where each row starts, the groups' counts and the group index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/group_counts.h"
#include "engine/group_index.h"
#include "engine/growable_region.h"
#include "engine/result_table.h"
#include "engine/row_arena.h"

namespace skerrivel {

struct ResultTable::Storage {
  RowArena arena;
  RegionArray<std::uint64_t> rowStart;  // itemData -> arena offset of the row's first cell
  GroupCounts counts;                   // itemData -> records in the group (grouping only)
  GroupIndex groups;
  // Records kept as they came instead of counted (KeepRecordsOnceGroupsAreMany): their shown cells
  // back to back, as a row holds them.
  RowArena keptRecords;
  std::uint64_t keptCount = 0;
  bool keepingRecords = false;
  // Where every kKeptRun-th record starts in keptRecords, so that AppendRecordsOfAll can hand
  // out runs of them.
  std::vector<std::uint64_t> keptRunStarts;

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
