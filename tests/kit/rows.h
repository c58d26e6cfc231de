// Tables and CSV outputs as rows of strings, and the rows where two of them differ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/table/result_table.h"

namespace skerrivel::testing {

using RowList = std::vector<std::vector<std::string>>;

// Every row's cells after "No" (keys, then the count when grouping).
RowList Rows(const ResultTable& table);
// A CSV output cut at its CR LF line ends, one cell per line.
RowList CsvLines(std::string_view csv);

// Empty when the two are the same; otherwise the rows that differ (at most a screenful), each with
// its position and both versions, and how many rows each has. Meant for
// EXPECT_EQ(DifferingRows(expected, actual), "").
std::string DifferingRows(const RowList& expected, const RowList& actual);
std::string DifferingRows(const ResultTable& expected, const ResultTable& actual);
std::string DifferingLines(std::string_view expectedCsv, std::string_view actualCsv);

}  // namespace skerrivel::testing
