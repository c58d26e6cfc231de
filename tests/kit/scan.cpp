// Running the pick-up on a string held in memory.
#include "tests/kit/scan.h"

#include <cstring>

#include "tests/kit/memory_source.h"

namespace skerrivel::testing {

ValueSet MakeValues(const std::vector<std::string>& raw) {
  ValueSet values;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    std::memcpy(values.bytes[k].data(), raw[k].data(), raw[k].size());
    values.length[k] = raw[k].size();
  }
  return values;
}

Rule MakeRule(const std::vector<std::pair<std::string, std::string>>& keys) {
  Rule rule;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    rule.keys[k].beginText = keys[k].first;
    rule.keys[k].endText = keys[k].second;
  }
  return rule;
}

ResultTable Scan(const Rule& rule, const std::string& text, const SearchConditions& conditions,
                 const CodePage& codePage, std::size_t maxRead) {
  ResultTable table;
  table.BuildColumns(rule, conditions, ColumnWidths{}, codePage);
  MemorySource source = MemorySource::Over(text, {.readSizes = {maxRead}});
  ScanRecords(source, rule, conditions, codePage, table);
  return table;
}

}  // namespace skerrivel::testing
