// Two makings compared line by line, as the partials write them.
#include "engine/partial/partial_sum.h"

#include "engine/partial/partial_lines.h"

namespace skerrivel {

std::optional<MakingDifference> DifferenceBetween(const PartialMaking& first,
                                                  const PartialMaking& other) {
  const std::vector<std::string> a = MakingLines(first);
  const std::vector<std::string> b = MakingLines(other);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i])
      return MakingDifference{a[i], b[i]};
  }
  return std::nullopt;
}

}  // namespace skerrivel
