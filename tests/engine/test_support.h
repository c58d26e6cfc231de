// Shared fixtures for engine tests: in-memory sources, rules and tables as plain strings.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/byte_source.h"
#include "engine/pick_up.h"
#include "engine/result_table.h"

namespace skerrivel::test {

// Serves a string, at most maxRead bytes per call, so chunk boundaries can fall anywhere.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t maxRead = SIZE_MAX)
      : text_(std::move(text)), maxRead_(maxRead) {}
  std::int64_t Read(char* buffer, std::size_t size, FileError&) override {
    const std::size_t n = std::min({size, maxRead_, text_.size() - offset_});
    std::memcpy(buffer, text_.data() + offset_, n);
    offset_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::optional<std::uint64_t> SizeHint() const override { return text_.size(); }
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override {
    return std::make_unique<StringSource>(text_.substr(std::min<std::size_t>(offset, text_.size())),
                                          maxRead_);
  }

 private:
  std::string text_;
  std::size_t maxRead_;
  std::size_t offset_ = 0;
};

// Begin and end texts of keys 1.. in order; missing keys are unused.
inline Rule MakeRule(const std::vector<std::pair<std::string, std::string>>& keys) {
  Rule rule;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    rule.keys[k].beginText = keys[k].first;
    rule.keys[k].endText = keys[k].second;
  }
  return rule;
}

inline ResultTable Scan(const Rule& rule, const std::string& text,
                        const SearchConditions& conditions = {},
                        const CodePage& codePage = CodePage(), std::size_t maxRead = SIZE_MAX) {
  ResultTable table;
  table.BuildColumns(rule, conditions, ColumnWidths{}, codePage);
  StringSource source(text, maxRead);
  ScanRecords(source, rule, conditions, codePage, table);
  return table;
}

// Every row's cells after "No" (keys, then the count when grouping).
inline std::vector<std::vector<std::string>> Rows(const ResultTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 1; c <= table.valueColumns(); ++c)
      row.push_back(table.Cell(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

using RowList = std::vector<std::vector<std::string>>;

}  // namespace skerrivel::test
