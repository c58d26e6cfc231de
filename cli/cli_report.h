// The batch command's report shapes: CSV as the window writes it, TSV, JSON Lines of arrays and
// JSON objects (one a line, keyed by the column titles), with an optional header line, in the
// rule's code page, UTF-8 (with or without a byte-order mark), Windows code page 932 or EUC-JP.
#pragma once

#include <optional>
#include <string>

#include "cli/cli_refusal.h"
#include "engine/report/csv_report.h"
#include "engine/table/result_table.h"

namespace skerrivel::cli {

enum class ReportFormat { kCsv, kTsv, kJsonLines, kJson };

// Whether the format is one of the JSON ones, always written in UTF-8.
inline bool IsJson(ReportFormat format) {
  return format == ReportFormat::kJsonLines || format == ReportFormat::kJson;
}
enum class OutputEncoding { kRule, kUtf8, kUtf8Bom, kCp932, kEucJp };

struct OutputArgs {
  ReportFormat format = ReportFormat::kCsv;
  OutputEncoding encoding = OutputEncoding::kRule;
  bool header = false;
};

// A value that the output encoding cannot hold: its row (1-based, 0 for the header), its text and
// the encoding's name ("cp932" or "euc-jp").
struct UnwritableValue {
  std::size_t row = 0;
  std::string utf8;
  std::string encoding;
};

// The lines of the report; nullopt when it is the window's CSV report byte for byte, which the
// caller writes as the window does. The first value that cannot be written in the output encoding
// instead, found before anything is written.
ValueOrReason<std::optional<ReportLines>, UnwritableValue> ReportShape(const ResultTable& table,
                                                                       const CsvOptions& csv,
                                                                       const OutputArgs& args);

}  // namespace skerrivel::cli
