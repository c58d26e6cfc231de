// The tallies' reads and fills of result tables.
#include "engine/tally/table_access.h"

#include "engine/table/table_filler.h"

namespace skerrivel {

std::optional<int> TableRows::ColumnOf(KeyIndex key) const {
  for (int column = 1; column <= KeyColumns(); ++column) {
    if (KeyOf(column) == key)
      return column;
  }
  return std::nullopt;
}

void TableFill::Add(const ValueSet& values, std::uint64_t count) {
  TableFiller filler(table_);
  if (!table_.columns().grouping()) {
    for (std::uint64_t i = 0; i < count; ++i)
      filler.AddRecordRow(values);
    return;
  }
  // The table counts one record at a time; a group of many records costs as many lookups, each
  // of a key just looked up.
  for (std::uint64_t i = 0; i < count; ++i)
    filler.CountIntoGroup(values);
}

}  // namespace skerrivel
