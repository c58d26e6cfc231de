// Records counted into groups a few records late, once the groups are many: the same groups,
// counts and order as counting each at once, and nothing left waiting when a scan returns.
#include "engine/table/group_count_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scan/record_scanner.h"
#include "engine/table/group_index.h"
#include "engine/table/table_filler.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;

// Past the number of groups from which counting is deferred.
constexpr int kGroups = static_cast<int>(GroupIndex::kMostWideGroups) * 3 / 2;

// Record i's group: the same group again at once, a few records later (inside the queue), and
// far away, so that a group is met again before, while and after its first record is counted.
int GroupOf(int i) {
  switch (i % 4) {
    case 0:
      return i / 4;
    case 1:
      return (i - 1) / 4;  // the record before
    case 2:
      return (i / 4 + 3) % (kGroups / 4 + 3);  // three groups on: still in the queue
    default:
      return (i / 4) % 9000;  // a group from long ago
  }
}

struct GroupedText {
  std::string text;
  ResultTable expected;  // each record counted at once
};

GroupedText MakeGroupedText(const Rule& rule, const SearchConditions& conditions) {
  GroupedText made;
  made.expected = ResultTable(TableColumns(rule, conditions, CodePage()));
  for (int i = 0; i < 4 * kGroups; ++i) {
    const std::string a = "g" + std::to_string(GroupOf(i));
    const std::string b = std::to_string(GroupOf(i) % 3);
    made.text += "A=" + a + ";B=" + b + "\n";
    TableFiller(made.expected).CountIntoGroup(testing::MakeValues({a, b}));
  }
  return made;
}

TEST(GroupCountQueue, CountingLateGivesTheGroupsCountsAndOrderOfCountingAtOnce) {
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", "\n"}});
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  const GroupedText made = MakeGroupedText(rule, conditions);
  ASSERT_GT(made.expected.RowCount(), GroupIndex::kMostWideGroups);
  // Read in pieces that end anywhere in a record, so that scans end with records waiting.
  for (const std::size_t maxRead : {std::size_t{4093}, SIZE_MAX}) {
    const ResultTable scanned = testing::Scan(rule, made.text, conditions, CodePage(), maxRead);
    EXPECT_EQ(testing::DifferingRows(made.expected, scanned), "") << "pieces of " << maxRead;
  }
}

// A follower shows the table between scans: every record completed by then must be counted.
TEST(GroupCountQueue, EveryCompletedRecordIsCountedWhenAScanReturns) {
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", "\n"}});
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  const GroupedText made = MakeGroupedText(rule, conditions);
  ResultTable table(TableColumns(rule, conditions, CodePage()));
  RecordScanner scanner(rule, conditions, CodePage(), table);
  const std::string& text = made.text;
  std::size_t pos = 0;
  int scans = 0;
  while (pos < text.size()) {
    // Odd piece sizes, so that scans end at every place in a record.
    const std::size_t limit =
        std::min(text.size(), pos + 65521 + 7 * static_cast<std::size_t>(scans));
    pos = scanner.Scan(text.data(), pos, limit, text.size());
    ++scans;
    std::uint64_t counted = 0;
    for (std::size_t row = 0; row < table.RowCount(); ++row)
      counted += table.Count(row);
    // The record whose begin string was seen last is still open.
    ASSERT_EQ(counted, scanner.RecordsSeen() - 1) << "after scan " << scans;
  }
  scanner.CompleteLastRecord();
  EXPECT_TRUE(TableFiller(table).GroupsAreMany());
  EXPECT_EQ(testing::DifferingRows(made.expected, table), "");
}

}  // namespace
}  // namespace skerrivel
