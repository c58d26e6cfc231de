// Tables emptied and filled again and again while following (a stream of rows written out as they
// come, the batches of rows the window copies in, a copy of the groups made again): their memory
// kept for the next rows instead of mapped fresh each time, whose every page the system must clear
// (dear in a virtual machine), and freed again.
#pragma once

#include "engine/table/result_table.h"

namespace skerrivel {

// Works on the table it is given, which must outlive it. Not thread-safe, like the table.
class TableReuse {
 public:
  explicit TableReuse(ResultTable& table) : table_(table) {}

  // TableFiller::DeleteAllRows, the memory kept for the next rows, except a compact group index's
  // (many groups), which is let go.
  void DeleteAllRowsKeepingMemory();
  // TableFiller::AppendRecordsOf for rows that are not grouped, their cells copied into this
  // table's own memory, and other left empty with its memory kept for its next rows: a table
  // filled and emptied again and again in small batches (a followed file's) then takes no fresh
  // memory each time, nor a region per batch. Grouped tables are merged as AppendRecordsOf merges
  // them.
  void AppendCopiesOf(ResultTable& other);
  // Exchanges the rows of two tables of the same columns, with their order and the memory they
  // are in.
  void SwapRows(ResultTable& other);
  // Makes the table what TableFiller::CopyOfGroups(other) would give, in the memory it holds
  // already: a reader that takes a copy at every change hands the last one back to be filled
  // again instead of mapping fresh memory each time and freeing the old.
  void BecomeCopyOfGroups(const ResultTable& other);
  // The rows' memory grows in ordinary pages from now on, for a table that takes small batches
  // for as long as it lives (GrowableRegion::PreferSmallPages); until its rows are deleted.
  void GrowInSmallPages();

 private:
  ResultTable& table_;
};

}  // namespace skerrivel
