// Memory kept from one filling of a table to the next.
#include "engine/table/table_reuse.h"

#include <memory>
#include <utility>

#include "engine/table/result_table_storage.h"
#include "engine/table/table_filler.h"

namespace skerrivel {

// Empties, refills, swaps and copies tables while holding on to the memory of their rows. Emptying
// is the shared step: AppendCopiesOf runs it on the source once its rows are taken,
// BecomeCopyOfGroups on the target before filling it. What describes the rows lies partly in
// storage_ and partly in fields of the table beside it, so both are reset or exchanged together.
void TableReuse::DeleteAllRowsKeepingMemory() {
  ResultTable& t = table_;
  t.order_.clear();
  t.inAppendOrder_ = true;
  t.rowCount_ = 0;
  t.groupsAreMany_ = false;
  if (!t.storage_)
    t.storage_ = std::make_unique<ResultTable::Storage>();  // moved from
  ResultTable::Storage& s = *t.storage_;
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

void TableReuse::AppendCopiesOf(ResultTable& other) {
  TableFiller filler(table_);
  if (table_.columns_.grouping()) {
    filler.AppendRecordsOf(std::move(other));
    return;
  }
  // The argument is evaluated before the call, so the cells are in this table's arena before row
  // starts are added for them. Both steps read other's storage, which is why other is emptied
  // last.
  filler.AppendRowStarts(other, table_.storage_->arena.CopyIn(other.storage_->arena));
  TableReuse(other).DeleteAllRowsKeepingMemory();
}

void TableReuse::SwapRows(ResultTable& other) {
  std::swap(table_.storage_, other.storage_);
  std::swap(table_.order_, other.order_);
  std::swap(table_.inAppendOrder_, other.inAppendOrder_);
  std::swap(table_.rowCount_, other.rowCount_);
  std::swap(table_.groupsAreMany_, other.groupsAreMany_);
}

void TableReuse::BecomeCopyOfGroups(const ResultTable& other) {
  table_.columns_ = other.columns_;
  DeleteAllRowsKeepingMemory();
  TableFiller filler(table_);
  filler.KeepRecordsOnceGroupsAreMany(false);
  // When other does not group, the table ends up empty but with other's columns.
  if (table_.columns_.grouping())
    filler.AppendGroupsOf(other, {});
}

void TableReuse::GrowInSmallPages() {
  table_.storage_->arena.PreferSmallPages();
  table_.storage_->rowStart.PreferSmallPages();
}

}  // namespace skerrivel
