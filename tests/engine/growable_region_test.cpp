// Regions reserve address space up front; many of them live at once (a run's tables, tables
// still waiting to be freed), in every build the tests run in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/growable_region.h"

namespace skerrivel {
namespace {

TEST(GrowableRegion, ManyRegionsLiveAtOnceAndEachKeepsItsBytes) {
  // More regions than a few terabytes of address space hold at the largest reservation.
  constexpr std::size_t kRegions = 64;
  constexpr std::uint64_t kValues = 300'000;  // past the first huge-page step
  std::vector<RegionArray<std::uint64_t>> arrays(kRegions);
  for (std::uint64_t i = 0; i < kValues; ++i) {
    for (std::size_t a = 0; a < kRegions; ++a)
      arrays[a].push_back(i * kRegions + a);
  }
  for (std::size_t a = 0; a < kRegions; ++a) {
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < kValues; ++i)
      wrong += arrays[a][i] != i * kRegions + a ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << "region " << a;
  }
}

}  // namespace
}  // namespace skerrivel
