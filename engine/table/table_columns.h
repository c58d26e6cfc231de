// The columns of the result list for a rule and its conditions: "No", one per shown key, "count"
// while grouping. What a table's rows hold and how they are compared.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rule/conditions.h"
#include "engine/rule/line_end_cr.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

enum class ColumnKind { kNumber, kKey, kCount };

// Columns by position: "No" at 0, then the value columns 1..valueColumns, one per shown key and
// "count" last while grouping.
inline constexpr int kNumberColumn = 0;
inline constexpr int kMostValueColumns = kKeyCount + 1;

struct Column {
  ColumnKind kind = ColumnKind::kNumber;
  std::optional<KeyIndex> key;  // the key a kKey column shows; none for the others
  std::string title;            // bytes of the code page ("No", KeyTitle of the key, "count")
};

// A value: copied with every table that has these columns.
class TableColumns {
 public:
  // No columns at all: a table made before any rule.
  TableColumns() = default;
  // The columns for this rule and these conditions, texts compared in codePage.
  TableColumns(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage);

  int valueColumns() const { return columns_.empty() ? 0 : static_cast<int>(columns_.size()) - 1; }
  bool grouping() const { return grouping_; }
  // The key of each value column that shows one, in column order.
  const std::vector<KeyIndex>& shownKeys() const { return shownKeys_; }
  // Whether the key has a column.
  bool ShowsKey(KeyIndex key) const {
    return std::find(shownKeys_.begin(), shownKeys_.end(), key) != shownKeys_.end();
  }
  const CodePage& codePage() const { return codePage_; }
  // The shown keys' cells (bit c: the c-th) compared without a line end's CR (line_end_cr.h).
  LineEndCrBits lineEndCrCells() const { return lineEndCrCells_; }
  // The bytes of the c-th shown key's cell text that are compared, grouped and sorted on.
  std::string_view ComparedCell(std::size_t c, std::string_view text) const {
    return HasBit(lineEndCrCells_, c) ? WithoutLineEndCr(text, codePage_) : text;
  }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const Column& column(int i) const { return columns_[static_cast<std::size_t>(i)]; }
  const std::vector<Column>& all() const { return columns_; }

 private:
  std::vector<Column> columns_;
  std::vector<KeyIndex> shownKeys_;
  LineEndCrBits lineEndCrCells_ = 0;
  bool grouping_ = false;
  CodePage codePage_;
};

}  // namespace skerrivel
