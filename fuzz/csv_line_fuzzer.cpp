// Fuzzes the CSV line builder over a table built from the input: every line parses back into
// its quoted fields, which hold exactly the table's cells.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/report/csv_report.h"
#include "engine/table/table_filler.h"
#include "fuzz/fuzz_check.h"

namespace skerrivel {
namespace {

using fuzz::Require;

struct ParsedLine {
  std::optional<std::string> number;  // the leading row number, when there is one
  std::vector<std::string> fields;    // the quoted fields, unquoted
};

// A strict reader for the lines the report promises: an optional bare number and a comma, then
// quoted fields (a doubled quote stands for one) separated by commas, then CR LF and nothing more.
std::optional<ParsedLine> ParseLine(std::string_view line, bool withNumber) {
  ParsedLine parsed;
  std::size_t i = 0;
  if (withNumber) {
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
      ++i;
    if (i == 0 || i >= line.size() || line[i] != ',')
      return std::nullopt;
    parsed.number = std::string(line.substr(0, i));
    ++i;
  }
  for (;;) {
    if (i >= line.size() || line[i] != '"')
      return std::nullopt;
    ++i;
    std::string field;
    for (;;) {
      if (i >= line.size())
        return std::nullopt;
      if (line[i] == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      field += line[i++];
    }
    parsed.fields.push_back(std::move(field));
    if (line.substr(i) == "\r\n")
      return parsed;
    if (i >= line.size() || line[i] != ',')
      return std::nullopt;
    ++i;
  }
}

// What a cell becomes in the file: line breaks dropped, or each LF written as CR LF.
std::string AsWritten(std::string_view cell, bool stripLineBreaks) {
  std::string out;
  for (char c : cell) {
    if (stripLineBreaks && (c == '\r' || c == '\n'))
      continue;
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const auto flags = input.ConsumeIntegral<std::uint16_t>();
  const CsvOptions options{(flags & 1) != 0, (flags & 2) != 0};
  const CodePage codePage((flags & 4) != 0 ? CodePageId::kUtf8 : CodePageId::kShiftJis);
  Rule rule;
  SearchConditions conditions;
  for (const KeyIndex k : kKeyIndexes) {
    if ((flags >> (3 + k.value())) & 1)
      rule.keys[k].beginText = "K" + std::to_string(KeyNumberOf(k).value());
    conditions.group[k] = (flags >> (8 + k.value())) & 1;
  }
  ResultTable table(TableColumns(rule, conditions, codePage));

  std::uint64_t records = 0;
  while (input.remaining_bytes() > 0 && records < 64) {
    ValueSet record;
    for (int k = 0; k < kKeyCount; ++k) {
      const std::string value = input.ConsumeRandomLengthString(kValueMax);
      record.length[k] = value.size();
      std::copy(value.begin(), value.end(), record.bytes[k].begin());
    }
    if (table.columns().grouping()) {
      TableFiller(table).CountIntoGroup(record);
    } else {
      TableFiller(table).AddRecordRow(record);
      // The stored cell is the value up to its first zero byte, as a zero-terminated field holds.
      for (int c = 1; c <= table.columns().valueColumns(); ++c) {
        Require(
            table.KeyCell(table.RowCount() - 1, c) == record.Value(*table.columns().column(c).key),
            "a row stores the record's values");
      }
    }
    ++records;
  }

  std::uint64_t counted = 0;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    std::string line;
    AppendCsvLine(line, table, r, options);
    const std::optional<ParsedLine> parsed = ParseLine(line, options.lineNumbers);
    Require(parsed.has_value(), "a line is quoted fields ending in CR LF");
    Require(parsed->fields.size() == 5, "a line holds five fields");
    if (options.lineNumbers)
      Require(parsed->number == std::to_string(r + 1), "the line number is the row's");
    for (int c = 1; c <= 5; ++c) {
      std::string expected;
      if (c <= table.columns().valueColumns()) {
        expected = table.columns().column(c).kind == ColumnKind::kCount
                       ? std::to_string(table.Count(r))
                       : AsWritten(table.KeyCell(r, c), options.stripLineBreaks);
      }
      Require(parsed->fields[static_cast<std::size_t>(c - 1)] == expected,
              "each field holds its cell");
    }
    counted += table.columns().grouping() ? table.Count(r) : 1;
  }
  Require(counted == records, "every record is in exactly one row");
  return 0;
}
