// Fuzzes MbcsCompare and the sort keys built on it: a total order that agrees with the sort's
// ordered-form keys and ComparedLength, and a table sort that follows it and keeps equal rows in
// their order, also for a key ended at LF, whose values are sorted without a line end's CR.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/rule/line_end_cr.h"
#include "engine/table/result_table.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"
#include "engine/text/mbcs_compare.h"
#include "engine/text/text_sort.h"
#include "fuzz/fuzz_check.h"

namespace skerrivel {
namespace {

using fuzz::Require;

// For 5 this is 1 - 0 = 1, for -5 it is 0 - 1 = -1, and for 0 both tests are false.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

// Holds one MbcsCompare result against three independent witnesses: the swapped call, the sort
// keys, and plain equality of the compared bytes.
void CheckPair(std::string_view a, std::string_view b, const CodePage& codePage) {
  const int ab = MbcsCompare(a, b, codePage);
  Require(ab >= -1 && ab <= 1, "MbcsCompare gives -1, 0 or +1");
  Require(ab == -MbcsCompare(b, a, codePage), "MbcsCompare is antisymmetric");
  std::uint32_t lengthA = 0;
  std::uint32_t lengthB = 0;
  const std::uint64_t keyA = OrderedFormKey(a, 0, codePage, lengthA);
  const std::uint64_t keyB = OrderedFormKey(b, 0, codePage, lengthB);
  // Only differing keys decide an order. Equal keys prove nothing here, so that case is left to
  // the checks around it.
  if (keyA < keyB)
    Require(ab < 0, "a smaller sort key means a smaller text");
  if (keyA > keyB)
    Require(ab > 0, "a larger sort key means a larger text");
  // Bytes past ComparedLength must not affect the result, so both texts are cut there before the
  // byte-for-byte test.
  const std::string_view comparedA = a.substr(0, ComparedLength(a, codePage));
  const std::string_view comparedB = b.substr(0, ComparedLength(b, codePage));
  Require((ab == 0) == (comparedA == comparedB), "equal exactly when the compared bytes are");
}

void CheckTriple(std::string_view a, std::string_view b, std::string_view c,
                 const CodePage& codePage) {
  const int ab = MbcsCompare(a, b, codePage);
  const int bc = MbcsCompare(b, c, codePage);
  const int ac = MbcsCompare(a, c, codePage);
  // With ab = -1 and bc = 0, ac must be -1: a tie between the ends is allowed only when both steps
  // are ties.
  if (ab <= 0 && bc <= 0)
    Require(ac <= 0 && (ac < 0 || (ab == 0 && bc == 0)), "MbcsCompare is transitive");
  if (ab >= 0 && bc >= 0)
    Require(ac >= 0 && (ac > 0 || (ab == 0 && bc == 0)), "MbcsCompare is transitive");
}

// Sorts a one-column table of values and checks the order against MbcsCompare, of the values
// without a line end's CR when the key ends at LF.
void CheckTableSort(const std::vector<std::string>& values, bool descending, bool endsAtLf,
                    const CodePage& codePage) {
  Rule rule;
  rule.keys[KeyIndex{0}].beginText = "K";
  if (endsAtLf)
    rule.keys[KeyIndex{0}].endText = LineBreakBytes(EndKind::kLf);
  const auto compared = [&](std::string_view cell) {
    return endsAtLf ? WithoutLineEndCr(cell, codePage) : cell;
  };
  ResultTable table(TableColumns(rule, SearchConditions{}, codePage));
  for (const std::string& value : values) {
    ValueSet record;
    record.length[0] = std::min(value.size(), kValueMax);
    std::copy_n(value.data(), record.length[0], record.bytes[0].data());
    TableFiller(table).AddRecordRow(record);
  }
  TableOrder(table).SortRows(1, descending);
  Require(table.RowCount() == values.size(), "sorting keeps every row");
  for (std::size_t r = 0; r + 1 < table.RowCount(); ++r) {
    const int order = Sign(
        MbcsCompare(compared(table.KeyCell(r, 1)), compared(table.KeyCell(r + 1, 1)), codePage));
    Require(descending ? order >= 0 : order <= 0, "rows follow MbcsCompare");
    if (order == 0)
      Require(table.itemData(r) < table.itemData(r + 1), "equal rows keep their order");
  }
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  constexpr CodePageId kCodePages[] = {CodePageId::kShiftJis, CodePageId::kUtf8,
                                       CodePageId::kEucJp};
  const CodePage codePage(kCodePages[input.ConsumeIntegralInRange<std::size_t>(0, 2)]);
  const bool descending = input.ConsumeBool();
  std::vector<std::string> values;
  while (input.remaining_bytes() > 0 && values.size() < 64)
    values.push_back(input.ConsumeRandomLengthString(24));
  if (values.size() >= 3) {
    CheckTriple(values[0], values[1], values[2], codePage);
    CheckTriple(values[2], values[0], values[1], codePage);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    CheckPair(values[i], values[i], codePage);
    CheckPair(values[i], values[(i + 1) % values.size()], codePage);
  }
  CheckTableSort(values, descending, false, codePage);
  CheckTableSort(values, descending, true, codePage);
  return 0;
}
