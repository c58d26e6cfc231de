// Partial reports summed: checked to be of one making, their groups counted in the order given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/partial/partial_report.h"

namespace skerrivel {

// The first line of what made two partials that is not the same in both, as the partials write it
// (bytes of their code page; the code page line comes first, so after it both share one).
struct MakingDifference {
  std::string first;  // the first partial's line
  std::string other;  // the other's
};

// Where two partials' makings differ; nullopt when they can be summed.
std::optional<MakingDifference> DifferenceBetween(const PartialMaking& first,
                                                  const PartialMaking& other);

// The sum of reports, all of one making (DifferenceBetween says none differ) and at least one:
// every group counted in the order given, as if each report's records had come after those of
// the reports before it, with the sources one after the other. The groups are compared as the
// table compares them, so the sum of the partials of runs over several inputs is the run over all
// of them, whatever the split.
PartialReport SumPartialReports(std::vector<PartialReport> reports);

}  // namespace skerrivel
