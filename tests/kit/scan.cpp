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
    rule.keys[KeyIndex{static_cast<int>(k)}] = {keys[k].first, keys[k].second};
  }
  return rule;
}

ResultTable Scan(const Rule& rule, const std::string& text, const SearchConditions& conditions,
                 const CodePage& codePage, std::size_t maxRead) {
  MemorySource source = MemorySource::Over(text, {.readSizes = {maxRead}});
  return ScanSource(source, rule, conditions, codePage).table;
}

ScanResult ScanSource(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                      const CodePage& codePage, const ProgressKeepGoing& progress) {
  ScanResult run;
  run.table = ResultTable(TableColumns(rule, conditions, codePage));
  run.outcome = ScanRecords(source, rule, conditions, codePage, run.table, progress);
  return run;
}

Rule NumberedRecordsRule() {
  return MakeRule({{"K=", ";"}, {"V=", "\n"}});
}

std::string NumberedRecords(int count, const std::string& prefix, std::size_t fillerBytes) {
  const std::string filler(fillerBytes, '.');
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "K=" + prefix + std::to_string(i) + ";V=" + std::to_string(i % 7) + "\n" + filler;
  return text;
}

}  // namespace skerrivel::testing
