// Fuzzes the partial report: groups of any bytes, written and read back, are the same groups;
// and any text read without damage writes again to a text that reads back to the same groups.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "engine/partial/partial_lines.h"
#include "engine/partial/partial_reader.h"
#include "engine/partial/partial_writer.h"
#include "engine/table/table_filler.h"
#include "fuzz/fuzz_check.h"
#include "tests/kit/rows.h"

namespace skerrivel {
namespace {

using fuzz::Require;

// Writes every report of reading again, one after the other.
std::string Written(const PartialReading& reading) {
  std::string text;
  for (const PartialReport& report : reading.reports)
    text += PartialReportText(report.making, report.sources, report.groups);
  return text;
}

// Builds a making from the input, counts records into its table, writes one report and reads it
// back. The parts are compared first, so a failure names what was lost, and the bytes last.
void RoundTripOfBuiltGroups(FuzzedDataProvider& data) {
  PartialMaking making;
  const CodePageId codePages[] = {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp};
  making.codePage = CodePage(codePages[data.ConsumeIntegralInRange(0, 2)]);
  for (const KeyIndex k : kKeyIndexes) {
    // A rule text is at most 19 bytes, one left for key 1's "k" below.
    making.rule.keys[k].beginText = data.ConsumeRandomLengthString(kRuleTextMax - 1);
    making.rule.keys[k].endText = data.ConsumeRandomLengthString(kRuleTextMax);
    making.conditions.group[k] = data.ConsumeBool() ? 1 : 0;
    making.conditions.Value(k, ConditionSlot{0}) = data.ConsumeRandomLengthString(8);
    making.conditions.notEqual[k] = data.ConsumeBool() ? 1 : 0;
  }
  // Key 1 has a begin text even when the input has run out and the random strings come back empty.
  making.rule.keys[KeyIndex{0}].beginText += "k";
  // Set after the loop, which would otherwise overwrite it with the input's choice.
  making.conditions.group[KeyIndex{0}] = 1;
  making.csv = {data.ConsumeBool(), data.ConsumeBool()};
  // The table is made from the making, so every setting above has to be in place first.
  ResultTable groups = TableFor(making);
  const int records = data.ConsumeIntegralInRange(0, 40);
  for (int r = 0; r < records; ++r) {
    ValueSet values;
    for (const KeyIndex k : kKeyIndexes) {
      const std::string value = data.ConsumeRandomLengthString(kValueMax);
      const auto i = static_cast<std::size_t>(k.value());
      // copy checks nothing about its destination: the cap at kValueMax is what bounds it. It adds
      // no terminator and a value may hold zero bytes, so the length is kept beside it.
      value.copy(values.bytes[i].data(), value.size());
      values.length[i] = value.size();
    }
    TableFiller(groups).CountIntoGroup(values);
  }
  const PartialSource source{data.ConsumeRandomLengthString(20),
                             {{data.ConsumeRandomLengthString(20), 1, 2}},
                             {{data.ConsumeRandomLengthString(20), "why"}}};
  const std::string text = PartialReportText(making, {source}, groups);
  const PartialReading reading = ReadPartialReports(text);
  // Require aborts unless there is exactly one report, which makes reports[0] below valid.
  Require(!reading.damage && reading.reports.size() == 1, "a written partial reads back");
  const PartialReport& report = reading.reports[0];
  Require(testing::DifferingRows(groups, report.groups).empty(), "the groups come back");
  Require(MakingLines(report.making) == MakingLines(making), "the making comes back");
  Require(report.sources.size() == 1 && report.sources[0].host == source.host &&
              report.sources[0].files[0].path == source.files[0].path &&
              report.sources[0].unread[0].path == source.unread[0].path,
          "the sources come back");
  // Also covers what the checks above pass over, such as "why", as far as the writer puts it in
  // the text.
  Require(Written(reading) == text, "written again, the same bytes");
}

// Damage in the first reading is not looked at: whatever reports it gave must still write to a
// text that reads undamaged.
void AnyText(const std::string& text) {
  const PartialReading reading = ReadPartialReports(text);
  if (reading.reports.empty())
    return;
  const std::string again = Written(reading);
  const PartialReading reread = ReadPartialReports(again);
  // Equal counts let one index serve both readings below.
  Require(!reread.damage && reread.reports.size() == reading.reports.size(),
          "what was read writes a partial that reads");
  for (std::size_t i = 0; i < reading.reports.size(); ++i)
    Require(testing::DifferingRows(reading.reports[i].groups, reread.reports[i].groups).empty(),
            "and gives the same groups");
  // Compared with the first rewriting, not with the input, which may differ from what the writer
  // produces.
  Require(Written(reread) == again, "and writes the same bytes again");
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  // FuzzedDataProvider takes this from the last byte: odd builds groups, even reads text. A seed
  // partial thus needs one even byte after it to arrive whole.
  if (data.ConsumeBool()) {
    skerrivel::RoundTripOfBuiltGroups(data);
  } else {
    const std::string text = data.ConsumeRemainingBytesAsString();
    skerrivel::AnyText(text);
    // A valid partial with the fuzzer's bytes after it: the reader sees where one ends.
    skerrivel::AnyText("skerrivel-partial 1\n" + text);
  }
  return 0;
}
