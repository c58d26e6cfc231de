// Listing the rows where two tables or reports part ways, readable in a failure message.
#include "tests/kit/rows.h"

#include <algorithm>
#include <cstdio>

namespace skerrivel::testing {
namespace {

// Turns result tables and CSV texts into lists of string rows and compares two lists position by
// position. The table and CSV comparisons convert their inputs with Rows or CsvLines and end in
// the same DifferingRows, which prints differing rows through Show. One inserted row can make all
// later ones differ, so the listing stops after this many.
constexpr std::size_t kMostListed = 20;

// Cells between brackets and bars, with line breaks, control and non-ASCII bytes escaped so
// that a stray byte shows.
std::string Show(const std::vector<std::string>& row) {
  std::string shown = "[";
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (c > 0)
      shown += '|';
    for (const char ch : row[c]) {
      const auto byte = static_cast<unsigned char>(ch);
      // A bar inside a cell must not look like the separator, nor a backslash like the start of an
      // escape.
      if (byte == '\\' || byte == '|') {
        shown += '\\';
        shown += ch;
      } else if (byte < 0x20 || byte >= 0x7f) {
        // Room for a backslash, x, two hex digits and the closing zero.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown += escaped;
      } else {
        shown += ch;
      }
    }
  }
  return shown + "]";
}

}  // namespace

RowList Rows(const ResultTable& table) {
  RowList rows;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 1; c <= table.columns().valueColumns(); ++c)
      row.push_back(table.Cell(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

RowList CsvLines(std::string_view csv) {
  RowList lines;
  while (!csv.empty()) {
    // Without a closing CR LF, end is npos and the rest becomes the last line. A closing CR LF
    // adds no empty line: "a\r\nb\r\n" gives two lines.
    const std::size_t end = csv.find("\r\n");
    lines.push_back({std::string(csv.substr(0, end))});
    csv.remove_prefix(end == std::string_view::npos ? csv.size() : end + 2);
  }
  return lines;
}

std::string DifferingRows(const RowList& expected, const RowList& actual) {
  std::string report;
  std::size_t listed = 0;
  const std::size_t rows = std::max(expected.size(), actual.size());
  for (std::size_t r = 0; r < rows; ++r) {
    const bool inExpected = r < expected.size();
    const bool inActual = r < actual.size();
    if (inExpected && inActual && expected[r] == actual[r])
      continue;
    if (listed++ == kMostListed) {
      report += "...\n";
      break;
    }
    report += "row " + std::to_string(r + 1) + ": expected ";
    report += inExpected ? Show(expected[r]) : "nothing";
    report += ", got ";
    report += inActual ? Show(actual[r]) : "nothing";
    report += "\n";
  }
  // Lists of different lengths always report at least one row, so an empty report means they are
  // equal.
  if (report.empty())
    return report;
  return report + std::to_string(expected.size()) + " rows expected, " +
         std::to_string(actual.size()) + " rows got\n";
}

std::string DifferingRows(const ResultTable& expected, const ResultTable& actual) {
  return DifferingRows(Rows(expected), Rows(actual));
}

std::string DifferingLines(std::string_view expectedCsv, std::string_view actualCsv) {
  return DifferingRows(CsvLines(expectedCsv), CsvLines(actualCsv));
}

}  // namespace skerrivel::testing
