// Sorting the report by a value column: in text order as the window sorts, or (:num) in numeric
// order, the values that are not numbers after the numbers in text order.
#pragma once

#include <optional>
#include <string_view>

#include "cli/cli_messages.h"
#include "cli/cli_refusal.h"
#include "engine/table/result_table.h"

namespace skerrivel::cli {

struct SortArg {
  int column = 0;  // a value column: 1..valueColumns, at most kMostValueColumns
  bool descending = false;
  bool numeric = false;
};

// A decimal number as a value writes it: a sign, digits with commas between them ("24,500"), a
// point and more digits, blanks around; exact, however many digits.
class DecimalValue {
 public:
  static std::optional<DecimalValue> Parse(std::string_view text);
  // -1, 0 or 1 as this is less than, equal to or greater than other.
  int Compare(const DecimalValue& other) const;

 private:
  bool negative_ = false;
  std::string integer_;   // without leading zeros
  std::string fraction_;  // without trailing zeros
};

// Refused when the column is past the table's value columns.
Refusal SortColumnRefusal(const SortArg& sort, const ResultTable& table, const Messages& m);

// Stable: rows that sort equal keep their order.
void SortTable(ResultTable& table, const SortArg& sort);

}  // namespace skerrivel::cli
