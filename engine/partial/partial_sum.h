// Whether two partial reports were made alike, so that they can be summed.
#pragma once

#include <optional>
#include <string>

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

}  // namespace skerrivel
