// Fuzzes the record scanner with a rule, conditions and read sizes taken from the input: values
// stay within their 99 bytes, counts add up, and neither where the reads split the text nor
// scanning it in parts at once ever matters; followed as it grows, a row once shown never
// changes and none comes twice.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scan/pick_up.h"
#include "engine/table/table_order.h"
#include "fuzz/fuzz_check.h"
#include "settings/profile_file.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using fuzz::Require;

// Keeps a run's table together with its outcome, so that several runs can finish first and be
// compared afterwards.
struct Scanned {
  ResultTable table;
  PickUpOutcome outcome;
};

// Scans in one pass, or in parts at once when the text is cut (by up to `threads` threads).
Scanned Scan(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage,
             std::string_view text, std::vector<std::size_t> readSizes,
             const std::vector<std::uint64_t>& cuts = {}, unsigned threads = 1) {
  Scanned scanned;
  scanned.table = ResultTable(TableColumns(rule, conditions, codePage));
  // Empty read sizes: all of it at once.
  testing::MemorySource source =
      testing::MemorySource::Over(text, {.readSizes = std::move(readSizes)});
  scanned.outcome = cuts.empty() ? ScanRecords(source, rule, conditions, codePage, scanned.table)
                                 : ScanRecordsInParts(source, rule, conditions, codePage,
                                                      scanned.table, cuts, threads);
  return scanned;
}

// Where key 1's begin string matches (or a line starts), counting a match cut off by the end of the
// text as the scanner does: at most one record starts at each, plus the record before the first.
std::size_t MostRecords(std::string_view text, const RuleKey& key1) {
  if (key1.beginsAtLineStart) {
    // A line starts at the start of the text and after each line break.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                    std::count(text.begin(), text.end(), '\r')) +
           2;
  }
  const std::string_view begin = key1.beginText;
  if (begin.empty())
    return 1;
  std::size_t starts = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t n = std::min(begin.size(), text.size() - i);
    if (text.compare(i, n, begin.substr(0, n)) == 0)
      ++starts;
  }
  return starts + 1;
}

void CheckTable(const ResultTable& table, const SearchConditions& conditions,
                std::size_t mostRecords) {
  Require(table.columns().valueColumns() >= 0 && table.columns().valueColumns() <= 6,
          "valueColumns in 0..6");
  std::uint64_t counted = 0;
  const int minimum = conditions.MinimumGroupSize().value_or(0);
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    Require(table.Cell(r, 0) == std::to_string(r + 1), "No counts rows from 1");
    for (int c = 1; c <= table.columns().valueColumns(); ++c) {
      if (table.columns().column(c).kind != ColumnKind::kKey)
        continue;
      const std::string_view cell = table.KeyCell(r, c);
      Require(cell.size() <= kValueMax, "a value holds at most 99 bytes");
      Require(cell.find('\0') == std::string_view::npos, "a value holds no zero byte");
    }
    if (table.columns().grouping()) {
      const std::uint64_t count = table.Count(r);
      Require(count >= 1, "every group counts a record");
      Require(static_cast<std::int64_t>(count) >= minimum, "groups below the minimum are gone");
      counted += count;
    } else {
      ++counted;
    }
  }
  Require(counted <= mostRecords, "no more records counted than the text holds");
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const CodePage codePage(input.ConsumeBool() ? CodePageId::kUtf8 : CodePageId::kShiftJis);

  Rule rule;
  for (RuleKey& key : rule.keys) {
    // Now and then a key begins at the line start instead.
    key.beginsAtLineStart = input.ConsumeIntegralInRange<int>(0, 7) == 0;
    key.beginText = input.ConsumeRandomLengthString(kRuleTextMax);
    if (key.beginsAtLineStart)
      key.beginText.clear();
    const auto kind = static_cast<EndKind>(input.ConsumeIntegralInRange<int>(0, 3));
    key.endText = kind == EndKind::kText ? input.ConsumeRandomLengthString(kRuleTextMax)
                                         : std::string(LineBreakBytes(kind));
  }

  SearchConditions conditions;
  const auto conditionFlags = input.ConsumeIntegral<std::uint16_t>();
  for (const KeyIndex k : kKeyIndexes) {
    conditions.group[k] = (conditionFlags >> k.value()) & 1;
    conditions.notEqual[k] = (conditionFlags >> (k.value() + kKeyCount)) & 1;
  }
  if (conditionFlags & 0x8000)
    conditions.minGroup = input.ConsumeRandomLengthString(kMinGroupMax);
  for (int i = input.ConsumeIntegralInRange<int>(0, 4); i > 0; --i) {
    const KeyIndex key{input.ConsumeIntegralInRange<int>(0, kKeyCount - 1)};
    const ConditionSlot slot{input.ConsumeIntegralInRange<int>(0, kValuesPerKey - 1)};
    conditions.Value(key, slot) = input.ConsumeRandomLengthString(kConditionValueMax);
  }

  std::vector<std::size_t> readSizes;
  for (int i = input.ConsumeIntegralInRange<int>(1, 4); i > 0; --i)
    readSizes.push_back(input.ConsumeIntegralInRange<std::size_t>(1, 64));
  std::vector<std::uint16_t> cutsAt(input.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (std::uint16_t& cut : cutsAt)
    cut = input.ConsumeIntegral<std::uint16_t>();
  const auto threads = input.ConsumeIntegralInRange<unsigned>(1, 4);
  const std::string text = input.ConsumeRemainingBytesAsString();
  std::vector<std::uint64_t> cuts;
  for (const std::uint16_t cut : cutsAt)
    cuts.push_back(cut % (text.size() + 2));

  const Scanned split = Scan(rule, conditions, codePage, text, readSizes);
  const Scanned whole = Scan(rule, conditions, codePage, text, {});
  const Scanned parts = Scan(rule, conditions, codePage, text, readSizes, cuts, threads);
  for (const Scanned* run : {&split, &whole, &parts}) {
    Require(run->outcome.status == RunStatus::kDone, "a readable text completes");
    Require(run->outcome.bytesRead == text.size(), "every byte is read");
    Require(run->outcome.textLoaded == (!text.empty() && text[0] != 0),
            "text counts as loaded when its first byte is not zero");
  }
  // Followed as it grows, written in pieces of the read sizes: the rows shown after each piece
  // are the first rows of all, counts at most their last; the minimum group size is applied to
  // what following shows, afterwards.
  SearchConditions everyGroup = conditions;
  everyGroup.minGroup.clear();
  const Scanned allGroups = Scan(rule, everyGroup, codePage, text, {});
  const testing::RowList all = testing::Rows(allGroups.table);
  ResultTable grown(TableColumns(rule, conditions, codePage));
  const auto shownSoFar = [&](std::size_t) {
    Require(grown.RowCount() <= all.size(), "no row more than the text gives");
    testing::RowList now = testing::Rows(grown);
    for (std::size_t r = 0; r < now.size(); ++r) {
      if (grown.columns().grouping()) {
        Require(grown.Count(r) <= allGroups.table.Count(r), "a count never passes its last");
        now[r].back() = all[r].back();
      }
      Require(now[r] == all[r], "a row shown is a row of the whole text, in its place");
    }
  };
  testing::ScanAsItGrows(rule, conditions, codePage, text, readSizes, grown, shownSoFar);
  Require(testing::DifferingRows(allGroups.table, grown).empty(),
          "followed as it grows, the text gives its rows");
  TableOrder(grown).ApplyMinimumGroupSize(conditions.MinimumGroupSize());
  Require(testing::DifferingRows(whole.table, grown).empty(),
          "and the minimum group size then leaves the pick-up's");

  CheckTable(whole.table, conditions, MostRecords(text, rule.keys[KeyIndex{0}]));
  Require(testing::DifferingRows(whole.table, split.table).empty(),
          "how the reads split the text changes nothing");
  Require(testing::DifferingRows(whole.table, parts.table).empty(),
          "scanning in parts changes nothing");
  return 0;
}
