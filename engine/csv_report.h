// The CSV report: one line of five quoted fields per row, with CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/file_error.h"
#include "engine/result_table.h"

namespace skerrivel {

class ProfileFile;

struct CsvOptions {
  bool stripLineBreaks = true;  // CSV1: drop every CR and LF byte from the values
  bool lineNumbers = true;      // CSV2: lead each line with the row number and a comma
};

// Reads CSV1 and CSV2 (default "1", first character only; present but empty is off).
CsvOptions LoadCsvOptions(const ProfileFile& profile);

// Appends the line of the row at position row, as written to the file: every LF (also one kept
// inside a value) written as CR LF.
void AppendCsvLine(std::string& out, const ResultTable& table, std::size_t row,
                   const CsvOptions& options);

// Called now and then with rows written so far; returning false cancels.
using CsvProgressFn = std::function<bool(std::uint64_t rowsDone, std::uint64_t rowsTotal)>;

enum class CsvStatus { kDone, kFailed, kCancelled };

struct CsvOutcome {
  CsvStatus status = CsvStatus::kDone;
  FileError error;
};

// Writes the whole report to target as OutputFile does: a regular file (or a new one) is normally
// written to a temporary file beside it and renamed over it when complete, so the old report
// survives any failure or cancel; a descriptor's name (/dev/stdout) or a device is written
// directly, appending when the descriptor was opened for appending.
CsvOutcome WriteCsvReport(const ResultTable& table, const CsvOptions& options,
                          const std::filesystem::path& target, const CsvProgressFn& progress = {});
// Writes the whole report to an open descriptor (standard output).
CsvOutcome WriteCsvReportToDescriptor(const ResultTable& table, const CsvOptions& options, int fd,
                                      const std::string& displayName);

}  // namespace skerrivel
