// Counts are kept in 32 bits until they no longer fit: every count reads back whole, across
// the edge in both directions, whether it got there by adding or by being set.
#include "engine/table/group_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skerrivel {
namespace {

constexpr std::uint64_t kEdge = UINT32_MAX;  // the first count kept aside

TEST(GroupCounts, EveryCountReadsBackWholeOnBothSidesOfThirtyTwoBits) {
  struct Step {
    enum { kAdd, kSet } how;
    std::uint64_t value;
    std::uint64_t expected;
  };
  struct Case {
    std::string name;
    std::uint64_t first;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"added up to just below the edge", 1, {{Step::kAdd, kEdge - 2, kEdge - 1}}},
      {"added onto the edge", 1, {{Step::kAdd, kEdge - 1, kEdge}}},
      {"added past it in one step", 7, {{Step::kAdd, kEdge, kEdge + 7}}},
      {"added past it, then on",
       kEdge - 1,
       {{Step::kAdd, 1, kEdge}, {Step::kAdd, 1, kEdge + 1}, {Step::kAdd, kEdge, 2 * kEdge + 1}}},
      {"set past it, then back below",
       1,
       {{Step::kSet, kEdge + 5, kEdge + 5}, {Step::kSet, 3, 3}, {Step::kAdd, 1, 4}}},
      {"set past it and added to",
       1,
       {{Step::kSet, std::uint64_t{1} << 40, std::uint64_t{1} << 40},
        {Step::kAdd, 2, (std::uint64_t{1} << 40) + 2}}},
      {"first count past it",
       std::uint64_t{1} << 33,
       {{Step::kAdd, 1, (std::uint64_t{1} << 33) + 1}}},
  };
  // All cases in one set of counts, with neighbours, so that one count aside touches no other.
  GroupCounts counts;
  std::vector<std::uint64_t> expected;
  for (const Case& c : cases) {
    counts.push_back(c.first);
    expected.push_back(c.first);
    counts.push_back(1);
    expected.push_back(1);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::uint64_t item = 2 * i;
    for (const Step& step : cases[i].steps) {
      if (step.how == Step::kAdd)
        counts.Add(item, step.value);
      else
        counts.Set(item, step.value);
      expected[item] = step.expected;
      EXPECT_EQ(counts[item], step.expected);
    }
  }
  ASSERT_EQ(counts.size(), expected.size());
  for (std::size_t item = 0; item < expected.size(); ++item)
    EXPECT_EQ(counts[item], expected[item]) << "item " << item;
}

}  // namespace
}  // namespace skerrivel
