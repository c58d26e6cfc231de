// The steps of a run that the batch command's modes share: refusing, failing, writing out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "engine/report/csv_report.h"
#include "engine/table/result_table.h"
#include "os/file_error.h"

namespace skerrivel::cli {

// Says what is wrong and points to the help: kExitUsage.
int Usage(const Streams& streams, const Messages& m, const Refusal& refused);
// Names the file and the cause: kExitFileError.
int Failed(const Streams& streams, const Messages& m, const FileError& error);
// Writes text to standard output; a reader that went away ends the run quietly.
int WriteText(const Streams& streams, const Messages& m, std::string_view text);
// Writes bytes to -o's file (replaced when complete) or to standard output.
int WriteOutput(const Streams& streams, const Messages& m, const Request& request,
                std::string_view bytes);
// Writes the table as the report the output options ask for, to -o's file or standard output.
int WriteTheReport(const Streams& streams, const Messages& m, const Request& request,
                   const ResultTable& table, const CsvOptions& options);

}  // namespace skerrivel::cli
