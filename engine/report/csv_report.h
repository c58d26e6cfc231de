// The CSV report: one line of five quoted fields per row, with CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/keep_going.h"
#include "engine/rule/run_outcome.h"
#include "engine/table/result_table.h"

namespace skerrivel {

struct CsvOptions {
  bool stripLineBreaks = true;  // CSV1: drop every CR and LF byte from the values
  bool lineNumbers = true;      // CSV2: lead each line with the row number and a comma
  // The number of the table's first row: more than 1 for a report written as records arrive,
  // whose earlier rows were written and dropped.
  std::uint64_t firstNumber = 1;
};

// Appends the line of the row at position row, as written to the file: every LF (also one kept
// inside a value) written as CR LF.
void AppendCsvLine(std::string& out, const ResultTable& table, std::size_t row,
                   const CsvOptions& options);

// Appends a header line shaped like the rows: "No" and a comma when CSV2 is on, then the titles
// of value columns 1 to 5 as five quoted fields, CR LF.
void AppendCsvHeader(std::string& out, const ResultTable& table, const CsvOptions& options);

// Writes the whole report to target as OutputFile does: a regular file (or a new one) is normally
// written to a temporary file beside it and renamed over it when complete, so the old report
// survives any failure or cancel; a descriptor's name (/dev/stdout) or a device is written
// directly, appending when the descriptor was opened for appending. progress is told now and then
// the rows written so far of all the rows; when it says no, the run is cancelled.
RunOutcome WriteCsvReport(const ResultTable& table, const CsvOptions& options,
                          const std::filesystem::path& target,
                          const ProgressKeepGoing& progress = {});
// Writes the whole report to an open descriptor (standard output).
RunOutcome WriteCsvReportToDescriptor(const ResultTable& table, const CsvOptions& options, int fd,
                                      const std::string& displayName);

// A report of another shape, written the same way: lead (a byte-order mark, a header line) before
// the first row, then appendLine(out, row) for every row in the table's order. appendLine is
// called from two threads at once for long reports.
struct ReportLines {
  std::string lead;
  std::function<void(std::string& out, std::size_t row)> appendLine;
};
RunOutcome WriteReport(const ResultTable& table, const ReportLines& lines,
                       const std::filesystem::path& target);
RunOutcome WriteReportToDescriptor(const ResultTable& table, const ReportLines& lines, int fd,
                                   const std::string& displayName);

}  // namespace skerrivel
