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

// An array emptied and made long again reads as zero where it held values, as fresh memory
// does: the group merge fills such arrays by position and counts on the zeros.
TEST(RegionArray, ClearedThenResizedReadsAsZero) {
  RegionArray<std::uint64_t> array;
  for (std::uint64_t i = 1; i <= 1000; ++i)
    array.push_back(i);
  array.Clear();
  EXPECT_EQ(array.size(), 0u);
  array.push_back(7);
  array.Resize(2000);
  ASSERT_EQ(array.size(), 2000u);
  std::uint64_t nonZero = 0;
  for (std::size_t i = 1; i < array.size(); ++i)
    nonZero += array[i] != 0 ? 1 : 0;
  EXPECT_EQ(array[0], 7u);
  EXPECT_EQ(nonZero, 0u);
}

}  // namespace
}  // namespace skerrivel
