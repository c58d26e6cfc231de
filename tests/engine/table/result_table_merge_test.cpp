// Tables of many groups merged on several threads at once: the rows, counts and order of merging
// them one after the other, and a table that goes on counting afterwards as a follower does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/table/group_index.h"
#include "engine/table/group_key.h"
#include "engine/table/result_table.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_reuse.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::MakeValues;

// Past the groups after which a table that may keep its records does.
constexpr int kKeptAfter = static_cast<int>(GroupIndex::kMostWideGroups) + 1;

struct Record {
  std::string a;
  std::string b;
};

class MergeTest : public ::testing::Test {
 protected:
  MergeTest() : rule_(MakeRule({{"A=", ";"}, {"B=", "\n"}})) {
    conditions_.group[KeyIndex{0}] = 1;
    conditions_.group[KeyIndex{1}] = 1;
  }

  ResultTable EmptyTable() const {
    ResultTable table(TableColumns(rule_, conditions_, CodePage()));
    return table;
  }
  // A table of a part of a file: its first groups counted, its records kept once they are many.
  ResultTable PartTable(const std::vector<Record>& records) const {
    ResultTable table = EmptyTable();
    TableFiller(table).KeepRecordsOnceGroupsAreMany();
    for (const Record& r : records)
      TableFiller(table).CountIntoGroup(MakeValues({r.a, r.b}));
    return table;
  }
  // Every record counted into one table, one after the other.
  ResultTable Expected(const std::vector<std::vector<Record>>& parts) const {
    ResultTable table = EmptyTable();
    for (const std::vector<Record>& part : parts) {
      for (const Record& r : part)
        TableFiller(table).CountIntoGroup(MakeValues({r.a, r.b}));
    }
    return table;
  }
  // The first part's table with the others' appended by AppendRecordsOfAll on threads.
  ResultTable Merged(const std::vector<std::vector<Record>>& parts, unsigned threads) const {
    ResultTable table = PartTable(parts.front());
    std::vector<ResultTable> others;
    for (std::size_t p = 1; p < parts.size(); ++p)
      others.push_back(PartTable(parts[p]));
    EXPECT_TRUE(TableFiller(table).AppendRecordsOfAll(std::move(others), threads, {}));
    return table;
  }

  Rule rule_;
  SearchConditions conditions_;
};

// Parts of mostly new groups, with groups met again inside a part (before and after it starts
// keeping records, so that both counted rows and kept records carry them), in later and in earlier
// parts, values equal only as the comparison sees them (a trailing lone lead byte), and a part too
// small to keep anything.
std::vector<std::vector<Record>> MixedParts() {
  std::vector<std::vector<Record>> parts(4);
  const auto value = [](int g) { return "g" + std::to_string(g); };
  int next = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const int records = p == 2 ? 1000 : 3 * kKeptAfter / 2;
    for (int i = 0; i < records; ++i) {
      int g = next++;
      if (i % 10 == 3)
        g /= 2;  // met earlier, in this part or before
      else if (i % 10 == 7)
        g += 150000;  // met again later (or first here, and later as new)
      std::string a = value(g);
      if (i % 30 == 9)
        a += "\x81";
      parts[p].push_back({a, std::to_string(g % 4)});
    }
  }
  return parts;
}

// Parts that start keeping records and then mostly meet groups again, of their own and of earlier
// parts, so that most of the elements merged are not new groups (the merge then counts chunk by
// chunk rather than bucket by bucket).
std::vector<std::vector<Record>> RepeatingParts() {
  std::vector<std::vector<Record>> parts(3);
  constexpr int kNew = kKeptAfter + 5000;
  for (int p = 0; p < 3; ++p) {
    auto& part = parts[static_cast<std::size_t>(p)];
    for (int i = 0; i < kNew; ++i)
      part.push_back({"r" + std::to_string(p * kNew + i), "x"});
    for (int i = 0; i < 3 * kNew / 2; ++i)
      part.push_back({"r" + std::to_string(i * 7919 % ((p + 1) * kNew)), "x"});
  }
  return parts;
}

TEST_F(MergeTest, MergedOnThreadsGivesTheRowsOfMergingInTurn) {
  for (const auto& [name, parts] : {std::pair{"mostly new groups", MixedParts()},
                                    std::pair{"mostly groups met again", RepeatingParts()}}) {
    const ResultTable expected = Expected(parts);
    for (const unsigned threads : {1u, 2u, 3u, 4u}) {
      ResultTable merged = Merged(parts, threads);
      EXPECT_EQ(testing::DifferingRows(expected, merged), "")
          << name << ", " << threads << " threads";
      EXPECT_FALSE(TableFiller(merged).KeepsRecords());
    }
  }
  const std::vector<std::vector<Record>> parts = MixedParts();
  // A stream's one table, merged with nothing but its own kept records.
  const std::vector<std::vector<Record>> whole = {parts[0]};
  EXPECT_EQ(testing::DifferingRows(Expected(whole), Merged(whole, 4)), "");
}

// Key B ends at LF, so on CR LF lines its values keep the line end's CR. Parts of a file whose
// lines end either way merge on threads into the groups of the values as they look, each showing
// the bytes of its first record.
TEST_F(MergeTest, MergedOnThreadsValuesThatDifferOnlyByALineEndCrAreOneGroup) {
  std::vector<std::vector<Record>> parts = MixedParts();
  std::vector<std::vector<Record>> withoutCr = parts;
  std::size_t i = 0;
  for (std::vector<Record>& part : parts) {
    for (Record& record : part) {
      if (i++ % 3 == 1)
        record.b += "\r";
    }
  }
  const auto looks = [](testing::RowList rows) {
    for (std::vector<std::string>& row : rows) {
      if (!row[1].empty() && row[1].back() == '\r')
        row[1].pop_back();
    }
    return rows;
  };
  const testing::RowList expected = testing::Rows(Expected(withoutCr));
  for (const unsigned threads : {1u, 3u}) {
    ResultTable merged = Merged(parts, threads);
    EXPECT_EQ(testing::DifferingRows(expected, looks(testing::Rows(merged))), "")
        << threads << " threads";
    EXPECT_EQ(testing::DifferingRows(Expected(parts), merged), "") << threads << " threads";
  }
}

// A table merged on threads goes on counting records into the groups it holds (a follower does),
// and takes other tables appended to it.
TEST_F(MergeTest, AMergedTableGoesOnCountingIntoItsGroups) {
  std::vector<std::vector<Record>> parts = MixedParts();
  ResultTable merged = Merged(parts, 4);
  std::vector<Record> more;
  for (int g = 0; g < 400000; g += 7)
    more.push_back({"g" + std::to_string(g), std::to_string(g % 4)});
  more.push_back({"new", "1"});
  ResultTable later = EmptyTable();
  for (const Record& r : more) {
    TableFiller(merged).CountIntoGroup(MakeValues({r.a, r.b}));
    TableFiller(later).CountIntoGroup(MakeValues({r.a, r.b}));
  }
  ASSERT_TRUE(TableFiller(merged).AppendRecordsOf(std::move(later)));
  parts.push_back(more);
  parts.push_back(more);
  EXPECT_EQ(testing::DifferingRows(Expected(parts), merged), "");
}

// How many groups there are is guessed from the hashes of one bucket in 256. Where that bucket is
// empty, the guess is far too low: each thread's stretch of the index fills up and the rest of its
// groups are held aside, then entered as the index grows. Still every group is found.
TEST_F(MergeTest, GroupsFarMoreThanGuessedAreAllFound) {
  std::vector<std::vector<Record>> parts(3);
  GroupKey key;
  const std::vector<KeyIndex> keys = {KeyIndex{0}, KeyIndex{1}};
  int kept = 0;
  for (int g = 0; kept < 420000; ++g) {
    Record r{"v" + std::to_string(g), "x"};
    MakeGroupKey(MakeValues({r.a, r.b}), keys, 0, CodePage(), key);
    if (GroupIndex::BucketOfTag(GroupIndex::TagOf(key.hash)) == 0)
      continue;
    // Every fifth group twice, the second time in the next part.
    parts[static_cast<std::size_t>(kept * 3 / 420000)].push_back(r);
    if (kept % 5 == 0)
      parts[std::min<std::size_t>(2, static_cast<std::size_t>(kept * 3 / 420000) + 1)].push_back(r);
    ++kept;
  }
  const ResultTable expected = Expected(parts);
  ResultTable merged = Merged(parts, 4);
  EXPECT_EQ(testing::DifferingRows(expected, merged), "");
  // The index grew to hold them: records counted afterwards still find their groups.
  for (const Record& r : parts[1])
    TableFiller(merged).CountIntoGroup(MakeValues({r.a, r.b}));
  parts.push_back(parts[1]);
  EXPECT_EQ(testing::DifferingRows(Expected(parts), merged), "");

  // Emptied to be filled again before a lookup needed the groups held aside: none of them may
  // come back into the emptied index. Smaller parts, each under the groups past which records are
  // kept, still give far more groups than the largest part's rows that the guess starts from.
  std::vector<std::vector<Record>> small;
  for (std::size_t p = 0; p < 3; ++p)
    small.emplace_back(parts[p].begin(), parts[p].begin() + 60000);
  ResultTable emptied = Merged(small, 4);
  TableReuse(emptied).DeleteAllRowsKeepingMemory();
  TableFiller filler(emptied);
  filler.KeepRecordsOnceGroupsAreMany(false);  // counted at once, as a follower's copy is
  for (const Record& r : small[1])
    filler.CountIntoGroup(MakeValues({r.a, r.b}));
  EXPECT_EQ(testing::DifferingRows(Expected({small[1]}), emptied), "");
}

// A merge told to stop stops, and leaves the table empty.
TEST_F(MergeTest, AStoppedMergeLeavesNoRows) {
  const std::vector<std::vector<Record>> parts = MixedParts();
  for (const int answersBeforeNo : {0, 3, 20}) {
    ResultTable table = PartTable(parts.front());
    std::vector<ResultTable> others;
    for (std::size_t p = 1; p < parts.size(); ++p)
      others.push_back(PartTable(parts[p]));
    int asked = 0;
    const KeepGoing keepGoing = [&] { return asked++ < answersBeforeNo; };
    EXPECT_FALSE(TableFiller(table).AppendRecordsOfAll(std::move(others), 4, keepGoing))
        << answersBeforeNo;
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_GT(asked, answersBeforeNo);
  }
}

// A merged table's index gets its items when a lookup first needs them; a table appended then is
// told to stop in the middle of that work, which stops there.
TEST_F(MergeTest, AppendingStopsWhileTheIndexGetsItsItems) {
  ResultTable merged = Merged(MixedParts(), 4);
  ResultTable later = EmptyTable();
  TableFiller(later).CountIntoGroup(MakeValues({"g1", "1"}));
  int asked = 0;
  EXPECT_FALSE(TableFiller(merged).AppendRecordsOf(std::move(later), [&] { return asked++ < 0; }));
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace skerrivel
