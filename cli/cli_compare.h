// --compare A B: each group's count in two periods side by side, with the difference and the
// ratio, each side a partial report (or several, summed) or FILEs read with the rule.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "engine/partial/partial_report.h"
#include "engine/scan/pick_up_inputs.h"

namespace skerrivel::cli {

// The run's own rule, for a side that is read from FILEs: what made its groups, and the pick-up
// of paths into a table of its columns (every failure named).
struct RuleRun {
  PartialMaking making;
  std::function<PickUpInputsOutcome(const std::vector<std::string>& paths, ResultTable& into)>
      pickUp;
};

// Whether both operands are partial reports (standard input is read as one), so that no rule
// is needed.
bool ComparesPartialsOnly(const Request& request);

// Writes the comparison of the two operands. run is null when both are partials.
int RunCompare(const Request& request, const RuleRun* run, const Streams& streams,
               const Messages& m);

}  // namespace skerrivel::cli
