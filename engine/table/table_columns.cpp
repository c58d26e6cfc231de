// The columns a rule and its conditions show.
#include "engine/table/table_columns.h"

namespace skerrivel {

TableColumns::TableColumns(const Rule& rule, const SearchConditions& conditions,
                           const CodePage& codePage)
    : grouping_(conditions.Grouping()), codePage_(codePage) {
  columns_.push_back({ColumnKind::kNumber, std::nullopt, "No"});
  for (const KeyIndex k : kKeyIndexes) {
    const RuleKey& key = rule.keys[k];
    if (!key.Used())
      continue;
    // While grouping, a key left out here is also missing from the rows' cells and from the key
    // that groups are compared by.
    if (grouping_ && conditions.group[k] == 0)
      continue;
    // The bit is set before the key is pushed, while the size is still the index it will get: the
    // third shown key sees size 2 and takes bit 2.
    if (KeepsLineEndCr(key))
      lineEndCrCells_ |= LineEndCrBits{1} << shownKeys_.size();
    shownKeys_.push_back(k);
    columns_.push_back({ColumnKind::kKey, k, KeyTitle(key, codePage)});
  }
  if (grouping_)
    columns_.push_back({ColumnKind::kCount, std::nullopt, "count"});
}

}  // namespace skerrivel
