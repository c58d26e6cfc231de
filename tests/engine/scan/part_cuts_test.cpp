// Where texts are cut into parts: at any thread count the threads run out of work together, and
// the rows stay those of one pass however the text is cut.
#include "engine/scan/part_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/scan/pick_up.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

std::vector<std::uint64_t> PartSizesOf(const std::vector<std::uint64_t>& cuts,
                                       std::uint64_t total) {
  std::vector<std::uint64_t> sizes;
  std::uint64_t begin = 0;
  for (const std::uint64_t cut : cuts) {
    sizes.push_back(cut - begin);
    begin = cut;
  }
  sizes.push_back(total - begin);
  return sizes;
}

TEST(PartCuts, SmallTextsAndOneThreadStayWhole) {
  EXPECT_TRUE(PartCuts(64 * kMiB - 1, 15).empty());
  EXPECT_TRUE(PartCuts(10 * kGiB, 1).empty());
  EXPECT_TRUE(PartCuts(10 * kGiB, 0).empty());
}

// The last part is what the others wait for: it must be small beside each thread's share, also
// past the thread count at which a fixed number of parts left the last one the largest.
TEST(PartCuts, LastPartsAreSmallAtEveryThreadCount) {
  for (const std::uint64_t total : {64 * kMiB, 300 * kMiB, 1 * kGiB, 20 * kGiB, 200 * kGiB}) {
    for (unsigned threads = 2; threads <= 64; ++threads) {
      SCOPED_TRACE(::testing::Message() << total << " bytes, " << threads << " threads");
      const std::vector<std::uint64_t> cuts = PartCuts(total, threads);
      ASSERT_FALSE(cuts.empty());
      ASSERT_TRUE(std::ranges::is_sorted(cuts));
      EXPECT_GT(cuts.front(), 0u);
      EXPECT_TRUE(std::ranges::all_of(cuts, [](std::uint64_t cut) { return cut % 4096 == 0; }));
      EXPECT_LT(cuts.back(), total);
      const std::vector<std::uint64_t> sizes = PartSizesOf(cuts, total);
      EXPECT_LE(sizes.size(), std::max<std::size_t>(48, 4 * threads));
      // Parts never grow towards the end, but for the last one, which takes what was left.
      for (std::size_t i = 1; i + 1 < sizes.size(); ++i)
        EXPECT_LE(sizes[i], sizes[i - 1]) << "part " << i;
      EXPECT_LE(sizes.back(), 2 * sizes[sizes.size() - 2]);
      // Where there is enough text for every thread to have several parts, each of the last
      // `threads` parts is at most a quarter of a thread's share.
      if (total / threads >= 64 * kMiB) {
        const std::uint64_t share = total / threads;
        for (std::size_t i = sizes.size() - std::min<std::size_t>(threads, sizes.size());
             i < sizes.size(); ++i)
          EXPECT_LE(sizes[i], share / 4) << "part " << i << " of " << sizes.size();
      }
    }
  }
}

// Cut small, as a large file is cut, at thread counts 1 to 16: the rows, counts and order of
// one pass, grouped and not.
TEST(PartCuts, RowsOfOnePassAtEveryThreadCount) {
  std::string text;
  for (int i = 0; text.size() < 600'000; ++i) {
    text += "A=k" + std::to_string(i % 613) + std::string(static_cast<std::size_t>(i % 37), 'x');
    text += i % 5 == 0 ? "\n" : ";B=" + std::to_string(i % 7) + "\n";
  }
  const Rule rule = testing::MakeRule({{"A=", "\n"}, {"B=", "\n"}});
  const PartSizes small{
      .partedMinimum = 1, .smallestPart = 997, .mostPartsPerThread = 4, .alignment = 1};
  for (const bool grouping : {false, true}) {
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = grouping ? 1 : 0;
    testing::MemorySource stream = testing::MemorySource::Over(text, {.sizeHint = false});
    const testing::ScanResult onePass = testing::ScanSource(stream, rule, conditions);
    ASSERT_GT(onePass.table.RowCount(), grouping ? 600u : 10000u);
    for (unsigned threads = 1; threads <= 16; ++threads) {
      const std::vector<std::uint64_t> cuts = PartCuts(text.size(), threads, small);
      ASSERT_EQ(cuts.empty(), threads == 1);
      testing::MemorySource file = testing::MemorySource::Over(text, {.readSizes = {4093}});
      ResultTable parted(TableColumns(rule, conditions, CodePage()));
      const PickUpOutcome outcome =
          ScanRecordsInParts(file, rule, conditions, CodePage(), parted, cuts, threads);
      EXPECT_EQ(outcome.status, RunStatus::kDone);
      EXPECT_EQ(outcome.bytesRead, text.size());
      EXPECT_EQ(testing::DifferingRows(onePass.table, parted), "")
          << "grouping " << grouping << ", " << threads << " threads, " << cuts.size() + 1
          << " parts";
    }
  }
}

}  // namespace
}  // namespace skerrivel
