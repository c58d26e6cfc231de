// The largest groups of a table and the scale of its counts.
#include "engine/tally/largest_groups.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/tally/chart_csv.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::Scan;

// Group g (0..24) counted g % 7 + 1 times, the groups in order: counts tie between g, g + 7, ...
ResultTable TwentyFiveGroups() {
  std::string log;
  for (int g = 0; g < 25; ++g) {
    for (int i = 0; i <= g % 7; ++i)
      log += "u=user" + std::to_string(g) + " h=h" + std::to_string(g % 2) + "\n";
  }
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  return Scan(MakeRule({{"u=", " "}, {"h=", "\n"}}), log, conditions);
}

TEST(LargestGroups, KeepsTheTwentyMostCountedInTheListsOrderWhereCountsTie) {
  const ResultTable table = TwentyFiveGroups();
  const LargestGroups largest = FindLargestGroups(TableRows(table));
  ASSERT_EQ(largest.groups.size(), kLargestGroupsShown);
  // Counts 7 (groups 6, 13, 20), then 6 (5, 12, 19), ...; of the four groups counted 2 (1, 8, 15,
  // 22) the first three are kept, and group 22 joins the rest with the groups counted once.
  const int order[] = {6, 13, 20, 5, 12, 19, 4, 11, 18, 3, 10, 17, 24, 2, 9, 16, 23, 1, 8, 15};
  for (std::size_t i = 0; i < kLargestGroupsShown; ++i) {
    const int g = order[i];
    EXPECT_EQ(largest.groups[i].cells,
              (std::vector<std::string>{"user" + std::to_string(g), "h" + std::to_string(g % 2)}))
        << i;
    EXPECT_EQ(largest.groups[i].count, static_cast<std::uint64_t>(g % 7 + 1)) << i;
  }
  EXPECT_EQ(largest.restGroups, 5u);  // 22 (2), 0, 7, 14, 21 (1 each)
  EXPECT_EQ(largest.restCount, 6u);
  EXPECT_EQ(testing::CsvLines(LargestGroupsCsv(largest, {"u=", "h="}, "rest")).back(),
            (std::vector<std::string>{"\"rest\",\"\",\"6\""}));

  const CountScale scale = ScaleOfCounts(TableRows(table));
  EXPECT_EQ(scale.largest, 7u);
  EXPECT_EQ(scale.total, 94u);  // 3 * (1 + ... + 7) + 1 + 2 + 3 + 4
}

TEST(LargestGroups, AreNoneWhileTheTableDoesNotGroup) {
  const ResultTable table = Scan(MakeRule({{"u=", "\n"}}), "u=a\nu=a\n");
  EXPECT_TRUE(FindLargestGroups(TableRows(table)).groups.empty());
  EXPECT_EQ(ScaleOfCounts(TableRows(table)), CountScale{});
}

}  // namespace
}  // namespace skerrivel
