// Running the pick-up on a string held in memory.
#include "tests/kit/scan.h"

#include <algorithm>
#include <cstring>

#include "engine/scan/record_scanner.h"
#include "tests/kit/memory_source.h"

namespace skerrivel::testing {

// Builds rules, values and numbered texts for scanner tests, and runs scans over them. Scan wraps
// its text in a MemorySource and goes through ScanSource, which makes the table and has
// ScanRecords fill it. ScanAsItGrows drives a RecordScanner itself, carrying the tail of each
// window into the next.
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

std::size_t ScanAsItGrows(const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, const std::string& text,
                          const std::vector<std::size_t>& pieceSizes, ResultTable& table,
                          const std::function<void(std::size_t written)>& afterPiece) {
  RecordScanner scanner(rule, conditions, codePage, table);
  const std::size_t lookahead = scanner.Lookahead();
  std::string carried;
  std::size_t early = 0;
  for (std::size_t at = 0, piece = 0; at < text.size(); ++piece) {
    // At least one byte, so that a piece size of 0 cannot stall the loop. pieceSizes must not be
    // empty.
    const std::size_t size = std::max<std::size_t>(1, pieceSizes[piece % pieceSizes.size()]);
    // Each window in a buffer of its own size, so that a read past it is a fault.
    const std::string window = carried + text.substr(at, size);
    at = std::min(text.size(), at + size);
    // A window of 10 bytes with a lookahead of 4 gives limit 6; a window shorter than the
    // lookahead gives 0 rather than wrapping around.
    const std::size_t limit = window.size() > lookahead ? window.size() - lookahead : 0;
    // Clamped to the window, since substr throws for a start past the end.
    const std::size_t stop =
        std::min(window.size(), scanner.Scan(window.data(), 0, limit, window.size()));
    carried = window.substr(stop);
    // Counted after Scan, so that only rows added by ScanUpToNow go into early.
    const std::size_t rowsBefore = table.RowCount();
    carried.erase(0, scanner.ScanUpToNow(carried.data(), carried.size()));
    early += table.RowCount() - rowsBefore;
    if (afterPiece)
      afterPiece(at);
  }
  // No text follows now, so the limit is the full size and nothing is held back.
  scanner.Scan(carried.data(), 0, carried.size(), carried.size());
  scanner.CompleteLastRecord();
  return early;
}

Rule NumberedRecordsRule() {
  return MakeRule({{"K=", ";"}, {"V=", "\n"}});
}

std::string NumberedRecords(int count, const std::string& prefix, std::size_t fillerBytes) {
  // Dots can form neither "K=" nor "V=", so the filler starts no key.
  const std::string filler(fillerBytes, '.');
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "K=" + prefix + std::to_string(i) + ";V=" + std::to_string(i % 7) + "\n" + filler;
  return text;
}

}  // namespace skerrivel::testing
