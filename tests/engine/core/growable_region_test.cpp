// Regions start on the heap, then reserve address space up front; many of them live at once (a
// run's tables, tables still waiting to be freed), in every build the tests run in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/growable_region.h"

namespace skerrivel {
namespace {

// The kernel's flags of the mapping that holds address (VmFlags in /proc/self/smaps): "hg" for
// the huge-page hint, "nh" for its opposite. Empty when no mapping holds it.
std::vector<std::string> MappingFlags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > 20) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream words(line.substr(8));
      std::vector<std::string> flags;
      for (std::string flag; words >> flag;)
        flags.push_back(flag);
      return flags;
    }
  }
  return {};
}

bool Has(const std::vector<std::string>& flags, const std::string& flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// A region grows with the huge-page hint past its first step, and without it (its opposite set)
// once it prefers small pages, a region that had grown with huge pages before too; its bytes stay.
TEST(GrowableRegion, PreferringSmallPagesDropsTheHugePageHintFromThenOn) {
  // A kernel without transparent huge pages refuses the hint: there is nothing to drop.
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "no transparent huge pages in this kernel";
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "small pages preferred" : "as it comes");
    GrowableRegion region;
    region.Commit(8 * kMiB);
    for (std::size_t i = 0; i < 8 * kMiB; i += 4096)
      region.data()[i] = static_cast<char>(i / 4096);
    if (small)
      region.PreferSmallPages();
    region.Commit(80 * kMiB);
    const std::vector<std::string> flags = MappingFlags(region.data() + 80 * kMiB - 1);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(Has(flags, "hg"), !small);
    EXPECT_EQ(Has(flags, "nh"), small);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < 8 * kMiB; i += 4096)
      changed += region.data()[i] != static_cast<char>(i / 4096) ? 1 : 0;
    EXPECT_EQ(changed, 0u);
  }
}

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

std::size_t MappingCount() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);)
    ++count;
  return count;
}

// A region grown a little at a time from nothing, through its first small steps and on into
// mappings, keeps every byte written and reads as zero where nothing was, also when moved.
TEST(GrowableRegion, SmallStepsKeepTheirBytesAndFreshOnesReadAsZero) {
  GrowableRegion region;
  std::size_t written = 0;
  std::size_t wrong = 0;
  for (std::size_t size = 1; size < (std::size_t{3} << 20); size = size * 5 / 4 + 1) {
    region.Commit(size);
    for (std::size_t i = written; i < region.committed(); ++i)
      wrong += region.data()[i] != 0 ? 1 : 0;
    for (std::size_t i = written; i < size; ++i)
      region.data()[i] = static_cast<char>(i % 251 + 1);
    written = size;
    GrowableRegion moved = std::move(region);
    region = std::move(moved);
    for (std::size_t i = 0; i < written; ++i)
      wrong += region.data()[i] != static_cast<char>(i % 251 + 1) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0u);
}

// The tables of thousands of small files: a small region maps nothing of its own, since each
// mapping and unmapping holds the process's memory-map lock and stops every other core.
TEST(GrowableRegion, SmallRegionsMapNothing) {
  constexpr std::size_t kRegions = 2000;
  const std::size_t before = MappingCount();
  std::vector<GrowableRegion> regions(kRegions);
  for (GrowableRegion& region : regions) {
    region.Commit(1000);
    region.data()[999] = 1;
  }
  EXPECT_LT(MappingCount(), before + kRegions / 100);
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
