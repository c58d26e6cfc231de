// The batch command's --follow: each row written as its record completes, or the grouped report
// rewritten to -o's file every interval, until SIGINT or SIGTERM ends it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_refusal.h"
#include "cli/cli_run.h"
#include "engine/report/csv_report.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/table/result_table.h"
#include "engine/text/code_page.h"

namespace skerrivel::cli {

inline constexpr std::chrono::milliseconds kDefaultFollowInterval{2000};

struct FollowRun {
  const Request& request;
  const Rule& rule;
  const SearchConditions& conditions;
  const CodePage& codePage;
  const CsvOptions& csv;
  ResultTable& table;  // its columns built for rule and conditions
  // Writes the whole report of a table to -o's file, replacing it when complete; the exit status
  // it ends with (kExitOk when written, its failure reported).
  std::function<int(const ResultTable&)> writeReport;
};

// Whether the request can be followed as it is, given whether it groups; a refusal is a usage
// error.
Refusal FollowRefusal(const Request& request, bool grouping, const Messages& m);

// Follows the request's FILEs from their start until SIGINT or SIGTERM, which end it after the
// last complete row with status 0 (the record open at each file's end is completed then). A file
// that cannot be read is named with its cause and waited on to be replaced; the run then ends
// with kExitFileError. A second signal ends it at once, the rows read so far written, the files
// not read to their end named, with 128 + the signal's number.
int Follow(const FollowRun& run, const Streams& streams, const Messages& m);

}  // namespace skerrivel::cli
