// Parts that shrink towards the end of the text, as many as the threads can use.
#include "engine/scan/part_cuts.h"

#include <algorithm>

namespace skerrivel {
namespace {

constexpr std::size_t kLeastMostParts = 48;

std::vector<std::uint64_t> ShrinkingCuts(std::uint64_t total, unsigned threads,
                                         std::uint64_t smallest, std::uint64_t alignment) {
  std::vector<std::uint64_t> cuts;
  for (std::uint64_t begin = 0;;) {
    const std::uint64_t left = total - begin;
    const std::uint64_t part =
        std::max<std::uint64_t>(left / threads / alignment * alignment, smallest);
    // What is left at the end goes to the last part, up to one and a half of the smallest.
    if (left < part + smallest / 2)
      break;
    begin += part;
    cuts.push_back(begin);
  }
  return cuts;
}

}  // namespace

std::vector<std::uint64_t> PartCuts(std::uint64_t total, unsigned threads, const PartSizes& sizes) {
  if (total < sizes.partedMinimum || threads < 2)
    return {};
  const std::size_t mostParts = std::max(kLeastMostParts, sizes.mostPartsPerThread * threads);
  // Grown in small steps: doubling it could leave the last parts twice as large as they need be.
  const std::uint64_t alignment = std::max<std::uint64_t>(sizes.alignment, 1);
  for (std::uint64_t smallest = std::max<std::uint64_t>(sizes.smallestPart, 8);;
       smallest += smallest / 8) {
    const std::uint64_t aligned = (smallest + alignment - 1) / alignment * alignment;
    std::vector<std::uint64_t> cuts = ShrinkingCuts(total, threads, aligned, alignment);
    if (cuts.size() + 1 <= mostParts)
      return cuts;
  }
}

}  // namespace skerrivel
