// Partial reports in the batch command: one written from a grouped run, and partials read from
// files or standard input, checked, and summed by --merge.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "engine/partial/partial_reader.h"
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

// The sources of the partials read from one operand, under the name messages give them: the
// file's, with the host's tag or its place in the file when one file holds several.
struct NamedSources {
  std::string name;
  std::vector<PartialSource> sources;
};

// Reads the partials that operand names ("-": standard input, in) into sum and appends their
// sources to read. A refusal naming the file and what is wrong when it cannot be read, is not a
// partial of this version, is damaged, or was not made as the sum's making (that of the first
// partial read into it, named firstName) was; the sum is then fit only to be thrown away.
// firstName is set by the first partial read into an empty sum.
Refusal ReadPartialsInto(const std::string& operand, int in, PartialSum& sum,
                         std::string& firstName, std::vector<NamedSources>& read,
                         const Messages& m);

// Names, on streams.err, every file the sources say could not be read; whether there was any.
bool NameUnreadFiles(const std::vector<NamedSources>& read, const Streams& streams,
                     const Messages& m);

// --merge: the partials summed in the order named, written as a report or (--partial) as one
// partial.
int RunMerge(const Request& request, const Streams& streams, const Messages& m);

}  // namespace skerrivel::cli
