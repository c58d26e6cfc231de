// The numeric order laid over the table's own text order.
#include "cli/cli_sort.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/table/table_order.h"

namespace skerrivel::cli {
namespace {

// Orders the rows of a result table by one value column, as text or as numbers. SortTable has
// TableOrder sort by text first; for a numeric sort it then parses each cell into a DecimalValue,
// stable-sorts the parsed rows over that text order and hands the result back through ApplyOrder.
// Numbers stay digit strings throughout, so nothing is rounded. SortColumnRefusal has to accept
// the column before SortTable runs, since the column is used as an index there.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Works only on trimmed digits: without leading zeros the longer integer is the larger, and equal
// lengths compare as text. Fractions line up at the point, so "5" beats "25" (.5 > .25) and "2" is
// below "25".
int CompareMagnitude(const std::string& integerA, const std::string& fractionA,
                     const std::string& integerB, const std::string& fractionB) {
  if (integerA.size() != integerB.size())
    return integerA.size() < integerB.size() ? -1 : 1;
  if (const int c = integerA.compare(integerB); c != 0)
    return c < 0 ? -1 : 1;
  const int c = fractionA.compare(fractionB);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// The whole text has to be a number: "12ms" stops at the m and gives nullopt.
std::optional<DecimalValue> DecimalValue::Parse(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  DecimalValue value;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    value.negative_ = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0;
  bool digits = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      value.integer_ += text[i];
      digits = true;
    } else if (text[i] == ',' && i > 0 && IsDigit(text[i - 1]) && i + 1 < text.size() &&
               IsDigit(text[i + 1])) {
      // A comma counts only between two digits, but groups of three are not required: "1,2" reads
      // as 12.
      continue;
    } else {
      break;
    }
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      value.fraction_ += text[i];
      digits = true;
    }
    // ".5" is a number, "5." is not.
    if (value.fraction_.empty())
      return std::nullopt;
  }
  if (!digits || i != text.size())
    return std::nullopt;
  // With nothing but zeros the search gives npos, and the min turns that into erasing the whole
  // string.
  value.integer_.erase(0, std::min(value.integer_.find_first_not_of('0'), value.integer_.size()));
  // For an empty or all-zero fraction npos + 1 wraps to 0, which erases everything.
  value.fraction_.erase(value.fraction_.find_last_not_of('0') + 1);
  // Zero has no sign.
  if (value.integer_.empty() && value.fraction_.empty())
    value.negative_ = false;
  return value;
}

int DecimalValue::Compare(const DecimalValue& other) const {
  if (negative_ != other.negative_)
    return negative_ ? -1 : 1;
  const int magnitude = CompareMagnitude(integer_, fraction_, other.integer_, other.fraction_);
  // For two negatives the larger magnitude is the smaller number: -12 against -3 gives 1, returned
  // as -1.
  return negative_ ? -magnitude : magnitude;
}

Refusal SortColumnRefusal(const SortArg& sort, const ResultTable& table, const Messages& m) {
  const int columns = table.columns().valueColumns();
  if (sort.column <= columns)
    return {};
  const std::string option = "--sort " + std::to_string(sort.column);
  return m.Refuse(option + ": the list has " + std::to_string(columns) + " value columns",
                  option + ": 値の列は " + std::to_string(columns) + " 列です");
}

void SortTable(ResultTable& table, const SortArg& sort) {
  TableOrder order(table);
  order.SortRows(sort.column, sort.descending);
  // The count column sorts by number already; a key column's numbers are put in order over its
  // text order, which stays for the values that are not numbers and for equal numbers.
  if (!sort.numeric || table.columns().column(sort.column).kind == ColumnKind::kCount ||
      table.RowCount() < 2)
    return;
  std::vector<std::pair<std::optional<DecimalValue>, ItemData>> rows;
  rows.reserve(table.RowCount());
  const auto cell = static_cast<std::size_t>(sort.column - 1);
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    const std::string_view text =
        table.columns().ComparedCell(cell, table.KeyCell(row, sort.column));
    rows.emplace_back(DecimalValue::Parse(text), table.itemData(row));
  }
  // The direction turns only the numbers round; values that did not parse stay last either way and
  // tie with each other.
  std::stable_sort(rows.begin(), rows.end(), [&sort](const auto& a, const auto& b) {
    if (!a.first || !b.first)
      return a.first.has_value() && !b.first.has_value();
    const int c = a.first->Compare(*b.first);
    return sort.descending ? c > 0 : c < 0;
  });
  std::vector<ItemData> numeric;
  numeric.reserve(rows.size());
  for (const auto& row : rows)
    numeric.push_back(row.second);
  order.ApplyOrder(std::move(numeric));
}

}  // namespace skerrivel::cli
