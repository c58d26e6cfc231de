// Partial reports in the batch command: one written from a grouped run, and partials read from
// files or standard input, checked, and summed by --merge.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "engine/partial/partial_report.h"
#include "engine/scan/pick_up_inputs.h"

namespace skerrivel::cli {

// What made the run's groups.
PartialMaking MakingOf(const Rule& rule, const CodePage& codePage,
                       const SearchConditions& conditions, const CsvOptions& csv);

// This host and the inputs of the run: paths as named ("-" for standard input), the outcome's
// reports in the same order.
PartialSource SourceOf(const std::vector<std::string>& paths, const PickUpInputsOutcome& outcome,
                       const Messages& m);

// A partial read, under the name messages give it: the file's, with the host's tag or its place
// in the file when one file holds several.
struct NamedPartial {
  std::string name;
  PartialReport report;
};

// Reads the partials that operand names ("-": standard input, in) and appends them to partials;
// a message naming the file and what is wrong when it cannot be read, is not a partial of this
// version, is damaged, or was not made as the first of partials (or reference, named
// referenceName, when given) was.
// Refused: the message, and nothing appended.
Refusal ReadPartials(const std::string& operand, int in, const PartialMaking* reference,
                     const std::string& referenceName, std::vector<NamedPartial>& partials,
                     const Messages& m);

// Names, on streams.err, every file a partial says could not be read; whether there was any.
bool NameUnreadFiles(const std::vector<NamedPartial>& partials, const Streams& streams,
                     const Messages& m);

// --merge: the partials summed in the order named, written as a report or (--partial) as one
// partial.
int RunMerge(const Request& request, const Streams& streams, const Messages& m);

}  // namespace skerrivel::cli
