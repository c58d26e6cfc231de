// Tables and pick-ups under a limit on address space (ulimit -v), as clusters and containers set:
// they work whenever the data fits, and growing keeps every byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/core/growable_region.h"
#include "engine/scan/pick_up_inputs.h"
#include "tests/kit/compress.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

// gcc names the sanitizers by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKERRIVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKERRIVEL_SANITIZED 1
#endif
#endif

#ifdef SKERRIVEL_SANITIZED
constexpr bool kSanitized = true;  // its shadow memory alone exceeds any sensible limit
#else
constexpr bool kSanitized = false;
#endif

std::uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs body in a child process whose address space may grow by at most headroom bytes; returns
// the child's exit code (body's result), or -1 when it died.
template <typename Body>
int UnderAddressSpaceLimit(std::uint64_t headroom, Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlim_t most = AddressSpaceInUse() + headroom;
    const rlimit limit{most, most};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
      ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr std::uint64_t kHeadroom = std::uint64_t{768} << 20;

TEST(AddressSpaceLimit, RegionsGrowAndKeepTheirBytes) {
  if (kSanitized)
    GTEST_SKIP() << "address space is not limited under the sanitizer";
  const int result = UnderAddressSpaceLimit(kHeadroom, [] {
    // Several regions at once, as a run's tables hold them, each growing past several steps.
    std::vector<RegionArray<std::uint64_t>> arrays(8);
    for (std::uint64_t i = 0; i < 1'000'000; ++i) {
      for (std::size_t a = 0; a < arrays.size(); ++a)
        arrays[a].push_back(i * 8 + a);
    }
    for (std::size_t a = 0; a < arrays.size(); ++a) {
      for (std::uint64_t i = 0; i < 1'000'000; ++i) {
        if (arrays[a][i] != i * 8 + a)
          return 1;
      }
    }
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST(AddressSpaceLimit, PickUpsWorkWhenTheDataFits) {
  if (kSanitized)
    GTEST_SKIP() << "address space is not limited under the sanitizer";
  std::string text;
  for (int i = 0; text.size() < (std::size_t{8} << 20); ++i)
    text += "A=k" + std::to_string(i % 50000) + ";B=" + std::to_string(i % 7) + "\n";
  const Rule rule = testing::MakeRule({{"A=", ";"}, {"B=", "\n"}});
  for (const bool grouping : {false, true}) {
    SCOPED_TRACE(grouping);
    const int result = UnderAddressSpaceLimit(kHeadroom, [&] {
      SearchConditions conditions;
      conditions.group[KeyIndex{0}] = grouping ? 1 : 0;
      ResultTable table(TableColumns(rule, conditions, CodePage()));
      testing::MemorySource source = testing::MemorySource::Over(text, {.readSizes = {65536}});
      // Several parts at once, each with a table of its own.
      std::vector<std::uint64_t> cuts;
      for (std::uint64_t at = 1 << 20; at < text.size(); at += 1 << 20)
        cuts.push_back(at);
      const PickUpOutcome outcome =
          ScanRecordsInParts(source, rule, conditions, CodePage(), table, cuts, 2);
      if (outcome.status != RunStatus::kDone)
        return 1;
      return table.RowCount() == (grouping ? 50000u : 0u) ||
                     (!grouping && table.RowCount() > 500000u)
                 ? 0
                 : 2;
    });
    EXPECT_EQ(result, 0);
  }
}

// A run with many threads needs the address space that it needs on one, give or take: their
// stacks and the C library's arenas for each must not use up a limit that the rows fit in four
// times over. 15 threads, as a many-core machine gives, whatever this machine has.
TEST(AddressSpaceLimit, ManyThreadsFitWhereOneDoes) {
  if (kSanitized)
    GTEST_SKIP() << "address space is not limited under the sanitizer";
  std::string text;
  for (int i = 0; text.size() < (std::size_t{24} << 20); ++i)
    text += "[x] user=u" + std::to_string(i % 9973) + " took=" + std::to_string(i % 977) + "ms\n";
  const Rule rule = testing::MakeRule({{"user=", " "}, {"took=", "ms"}});
  std::vector<std::uint64_t> cuts;
  for (std::uint64_t at = 1 << 20; at < text.size(); at += 1 << 20)
    cuts.push_back(at);
  // The rows of one thread's run take about 40 MiB.
  constexpr std::uint64_t kFourTimesTheRows = std::uint64_t{160} << 20;
  for (const unsigned threads : {1u, 15u}) {
    SCOPED_TRACE(threads);
    const int result = UnderAddressSpaceLimit(kFourTimesTheRows, [&] {
      ResultTable table(TableColumns(rule, {}, CodePage()));
      testing::MemorySource source = testing::MemorySource::Over(text, {.readSizes = {65536}});
      const PickUpOutcome outcome =
          ScanRecordsInParts(source, rule, {}, CodePage(), table, cuts, threads);
      if (outcome.status != RunStatus::kDone)
        return 1;
      return table.RowCount() == outcome.recordsFound && outcome.recordsFound > 500000 ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
  }
}

// Out of memory while decoding one file of several: that file is named with the cause, and the
// others are read all the same.
TEST(AddressSpaceLimit, ADecoderWithoutMemoryNamesItsFile) {
  if (kSanitized)
    GTEST_SKIP() << "address space is not limited under the sanitizer";
  testing::ScratchFolder folder;
  const std::string text = "A=1;A=2;";
  const std::string good = folder.Write("good.log", text).string();
  // A frame that asks for a window of 1 GiB, more than the limit leaves.
  const std::string large = folder.Write("large.zst", testing::ZstdWithWindow(text, 30)).string();
  const Rule rule = testing::MakeRule({{"A=", ";"}});
  const int result = UnderAddressSpaceLimit(kHeadroom, [&] {
    ResultTable table(TableColumns(rule, {}, CodePage()));
    const PickUpInputsOutcome outcome =
        PickUpInputs({{good}, {large}, {good}}, {.threads = 1}, rule, {}, CodePage(), table);
    if (outcome.status != RunStatus::kDone || table.RowCount() != 4)
      return 1;
    const FileError& error = outcome.inputs[1].error;
    if (error.kind != FileErrorKind::kOutOfMemory)
      return 2;
    return error.path == large ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace skerrivel
