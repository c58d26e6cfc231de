// Columns shown for a rule and grouping, group counting, and the minimum group size.
#include "engine/table/result_table.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"
#include "engine/table/table_reuse.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::RowList;
using testing::Rows;
using testing::Scan;

// A row position where an itemData is wanted does not compile.
static_assert(!std::is_convertible_v<std::size_t, ItemData>);
static_assert(!std::is_invocable_v<decltype(&ResultTable::FindRowByItemData), const ResultTable&,
                                   std::size_t>);
// Keys are asked about by key index, never by a plain number or a key number.
static_assert(!std::is_invocable_v<decltype(&TableColumns::ShowsKey), const TableColumns&, int>);
static_assert(
    !std::is_invocable_v<decltype(&TableColumns::ShowsKey), const TableColumns&, KeyNumber>);
static_assert(!std::is_invocable_v<decltype(&ValueSet::Value), const ValueSet&, int>);

std::vector<std::string> Titles(const ResultTable& table) {
  std::vector<std::string> titles;
  for (const Column& c : table.columns().all())
    titles.push_back(c.title);
  return titles;
}

TEST(BuildColumns, ShownKeysAndCount) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;
    KeyArray<int> group;
    std::vector<std::string> titles;
    int valueColumns;
  };
  const std::vector<Case> cases = {
      {{{"k1", ""}}, {}, {"No", "k1"}, 1},
      {{{"k1", ""}, {"", ""}, {"k3", ""}}, {}, {"No", "k1", "k3"}, 2},
      {{{"k1", ""}, {"k2", ""}, {"k3", ""}}, {0, 0, 1, 0, 0}, {"No", "k3", "count"}, 2},
      {{{"k1", ""}, {"k2", ""}, {"k3", ""}, {"k4", ""}, {"k5", ""}},
       {1, 1, 1, 1, 1},
       {"No", "k1", "k2", "k3", "k4", "k5", "count"},
       6},
      {{{"k1", ""}}, {0, 1, 0, 0, 0}, {"No", "count"}, 1},
  };
  for (const Case& c : cases) {
    SearchConditions conditions;
    conditions.group = c.group;
    ResultTable table(TableColumns(MakeRule(c.keys), conditions, CodePage()));
    EXPECT_EQ(Titles(table), c.titles);
    EXPECT_EQ(table.columns().valueColumns(), c.valueColumns);
  }
}

TEST(BuildColumns, EachColumnNamesTheKeyItShows) {
  SearchConditions conditions;
  conditions.group[KeyIndex{1}] = 1;
  const TableColumns columns(MakeRule({{"k1", ""}, {"k2", ""}}), conditions, CodePage());
  ASSERT_EQ(columns.ColumnCount(), 3);
  EXPECT_EQ(columns.column(0).key, std::nullopt);
  EXPECT_EQ(columns.column(1).key, KeyIndex{1});
  EXPECT_EQ(columns.column(2).key, std::nullopt);
  EXPECT_TRUE(columns.ShowsKey(KeyIndex{1}));
  EXPECT_FALSE(columns.ShowsKey(KeyIndex{0}));
  // A table made before any rule has no columns, and no value columns either.
  EXPECT_EQ(TableColumns().ColumnCount(), 0);
  EXPECT_EQ(TableColumns().valueColumns(), 0);
}

TEST(Grouping, CountsInOrderOfFirstAppearance) {
  SearchConditions conditions;
  conditions.group[KeyIndex{1}] = 1;
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  EXPECT_EQ(Rows(Scan(rule, "A=1;B=x;A=2;B=y;A=3;B=x;A=4;B=x;", conditions)),
            (RowList{{"x", "3"}, {"y", "1"}}));
}

TEST(Grouping, TwoKeysAndEmptyValuesGroupTogether) {
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = conditions.group[KeyIndex{1}] = 1;
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  EXPECT_EQ(Rows(Scan(rule, "A=1;A=1;B=x;A=2;A=1;", conditions)),
            (RowList{{"1", "", "2"}, {"1", "x", "1"}, {"2", "", "1"}}));
}

TEST(Grouping, EqualAsMbcsCompareSeesIt) {
  // A lead byte alone at the end of a value is not compared, so these two share a group.
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  const Rule rule = MakeRule({{"A=", ";"}});
  EXPECT_EQ(Rows(Scan(rule, "A=ab\x81;A=ab;A=ac;", conditions)),
            (RowList{{"ab\x81", "2"}, {"ac", "1"}}));
  // Without double-byte characters the byte counts.
  EXPECT_EQ(Rows(Scan(rule, "A=ab\x81;A=ab;", conditions, CodePage(CodePageId::kUtf8))),
            (RowList{{"ab\x81", "1"}, {"ab", "1"}}));
}

// Past some tens of thousands of groups the index changes form; groups found before and after the
// change, values equal only as MbcsCompare sees them, and groups joined from a second table must
// all still land in their rows.
TEST(Grouping, ManyGroupsKeepTheirCountsAndOrder) {
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  const Rule rule = MakeRule({{"A=", ";"}});
  constexpr int kGroups = 150000;
  std::string first;
  std::string second;
  for (int round = 0; round < 2; ++round) {
    for (int g = 0; g < kGroups; ++g) {
      // Every third value ends in a lone lead byte, which the comparison leaves out.
      const std::string value = "v" + std::to_string(g) + (g % 3 == 0 && round == 1 ? "\x81" : "");
      (g % 2 == 0 ? first : second) += "A=" + value + ";";
    }
  }
  ResultTable table = Scan(rule, first + second, conditions);
  ResultTable half = Scan(rule, first, conditions);
  ResultTable rest = Scan(rule, second, conditions);
  ASSERT_TRUE(TableFiller(half).AppendRecordsOf(std::move(rest)));
  for (const ResultTable* t : {&table, &half}) {
    ASSERT_EQ(t->RowCount(), static_cast<std::size_t>(kGroups));
    // Rows in order of first appearance: the even values, then the odd ones.
    for (const std::size_t row : {std::size_t{0}, std::size_t{1}, std::size_t{kGroups / 2 - 1},
                                  std::size_t{kGroups / 2}, std::size_t{kGroups - 1}}) {
      const int g = row < kGroups / 2 ? static_cast<int>(2 * row)
                                      : static_cast<int>(2 * (row - kGroups / 2) + 1);
      EXPECT_EQ(t->Cell(row, 1), "v" + std::to_string(g)) << row;
    }
    for (std::size_t row = 0; row < t->RowCount(); ++row) {
      if (t->Count(row) != 2) {
        ADD_FAILURE() << "row " << row << " (" << t->Cell(row, 1) << ") counts " << t->Count(row);
        break;
      }
    }
  }
}

// Rows joined in many small batches, as following a file joins them: each batch's rows land
// intact, a large batch joins whole, and the table's memory stays near what its rows use, not a
// region for each batch.
TEST(AppendRecordsOf, ManySmallBatchesJoinIntoFewRegions) {
  const Rule rule = MakeRule({{"A=", ";"}});
  ResultTable table = Scan(rule, "A=first;");
  constexpr int kBatches = 3000;
  for (int b = 0; b < kBatches; ++b)
    ASSERT_TRUE(
        TableFiller(table).AppendRecordsOf(Scan(rule, "A=b" + std::to_string(b) + ";A=c;")));
  // Past the size up to which a batch's bytes are copied: its region joins whole.
  constexpr int kLarge = 1'500'000;
  std::string large;
  for (int i = 0; i < kLarge; ++i)
    large += "A=large" + std::to_string(i) + ";";
  ASSERT_TRUE(TableFiller(table).AppendRecordsOf(Scan(rule, large)));
  // A batch that was itself joined from batches, as a batch waiting to be shown is.
  ResultTable joined = Scan(rule, "A=j0;");
  ASSERT_TRUE(TableFiller(joined).AppendRecordsOf(Scan(rule, "A=j1;")));
  ASSERT_TRUE(TableFiller(joined).AppendRecordsOf(Scan(rule, "A=j2;A=j3;")));
  ASSERT_TRUE(TableFiller(table).AppendRecordsOf(std::move(joined)));
  ASSERT_TRUE(TableFiller(table).AppendRecordsOf(Scan(rule, "A=last;")));

  ASSERT_EQ(table.RowCount(), 1u + 2 * kBatches + kLarge + 4 + 1);
  EXPECT_EQ(table.Cell(0, 1), "first");
  for (const int b : {0, 1, kBatches / 2, kBatches - 1}) {
    EXPECT_EQ(table.Cell(1 + 2 * b, 1), "b" + std::to_string(b));
    EXPECT_EQ(table.Cell(2 + 2 * b, 1), "c");
  }
  EXPECT_EQ(table.Cell(1 + 2 * kBatches, 1), "large0");
  EXPECT_EQ(table.Cell(2 * kBatches + kLarge, 1), "large" + std::to_string(kLarge - 1));
  for (int j = 0; j < 4; ++j)
    EXPECT_EQ(table.Cell(1 + 2 * kBatches + kLarge + j, 1), "j" + std::to_string(j));
  EXPECT_EQ(table.Cell(table.RowCount() - 1, 1), "last");
  // A region per batch would commit at least a huge page each: gigabytes.
  EXPECT_LT(table.MemoryBytes(), std::size_t{512} << 20);
}

// Rows copied over from a batch table that is emptied and filled again each time, as a followed
// file's rows reach the window: each batch's rows land intact after the others (in a table
// sorted before, at the end), the batch keeps its memory, and none of its old rows come back.
TEST(AppendCopiesOf, BatchFilledAgainKeepsItsMemoryAndNoOldRows) {
  const Rule rule = MakeRule({{"A=", ";"}});
  for (const bool sortedFirst : {false, true}) {
    ResultTable table = Scan(rule, "A=m;A=a;");
    // Rows in two regions in both tables: one taken over whole, and a batch itself joined.
    ASSERT_TRUE(TableFiller(table).AppendRecordsOf(Scan(rule, "A=t;")));
    if (sortedFirst)
      TableOrder(table).SortRows(1, false);
    ResultTable batch = Scan(rule, "A=x;");
    ASSERT_TRUE(TableFiller(batch).AppendRecordsOf(Scan(rule, "A=y;")));
    TableReuse(table).AppendCopiesOf(batch);
    EXPECT_EQ(batch.RowCount(), 0u);
    RowList expected = sortedFirst ? RowList{{"a"}, {"m"}, {"t"}} : RowList{{"m"}, {"a"}, {"t"}};
    expected.insert(expected.end(), {{"x"}, {"y"}});
    std::size_t steadyMemory = 0;
    for (int b = 0; b < 50; ++b) {
      // Later batches shorter than the first: a batch never emptied would show old rows.
      const std::string value = std::string(80, 'b') + std::to_string(b);
      const int rows = b == 0 ? 2000 : 1000;
      for (int i = 0; i < rows; ++i)
        TableFiller(batch).AddRecordRow(testing::MakeValues({value}));
      if (b == 0)
        steadyMemory = batch.MemoryBytes();
      TableReuse(table).AppendCopiesOf(batch);
      expected.insert(expected.end(), static_cast<std::size_t>(rows), {value});
      ASSERT_EQ(batch.RowCount(), 0u);
      EXPECT_EQ(batch.MemoryBytes(), steadyMemory) << "batch " << b;
    }
    EXPECT_GT(steadyMemory, 0u);
    EXPECT_EQ(testing::DifferingRows(expected, Rows(table)), "")
        << (sortedFirst ? "sorted" : "as added");
  }
  // Grouped, the batch's groups are counted in as AppendRecordsOf counts them.
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  ResultTable groups = Scan(rule, "A=a;A=b;", conditions);
  ResultTable more = Scan(rule, "A=b;A=c;", conditions);
  TableReuse(groups).AppendCopiesOf(more);
  EXPECT_EQ(Rows(groups), (RowList{{"a", "1"}, {"b", "2"}, {"c", "1"}}));
  EXPECT_EQ(more.RowCount(), 0u);
}

// Rows change tables with their order: a sorted table's rows stay sorted in the other, and each
// table takes new rows after the ones it now holds.
TEST(SwapRows, RowsGoWithTheirOrder) {
  const Rule rule = MakeRule({{"A=", ";"}});
  ResultTable sorted = Scan(rule, "A=a1;A=a2;");
  TableOrder(sorted).SortRows(1, true);
  ResultTable other = Scan(rule, "A=b1;");
  TableReuse(sorted).SwapRows(other);
  TableFiller(sorted).AddRecordRow(testing::MakeValues({"b2"}));
  TableFiller(other).AddRecordRow(testing::MakeValues({"a3"}));
  EXPECT_EQ(Rows(sorted), (RowList{{"b1"}, {"b2"}}));
  EXPECT_EQ(Rows(other), (RowList{{"a2"}, {"a1"}, {"a3"}}));
}

// A stream's table, emptied after every batch and filled again, keeps its memory: each batch
// reads back as itself (never with an earlier, longer batch's bytes or rows), in the order it
// came even after a sort, and the memory stays that of the largest batch.
TEST(DeleteAllRowsKeepingMemory, EachBatchReadsBackAloneInTheSameMemory) {
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  ResultTable table = Scan(rule, "");
  std::size_t memoryAfterLargeBatch = 0;
  for (int batch = 0; batch < 40; ++batch) {
    const bool large = batch % 2 == 0;
    const int rows = large ? 200'000 : 3;
    for (int i = 0; i < rows; ++i) {
      const std::string a = large ? "long value " + std::to_string(i) : "s" + std::to_string(i);
      TableFiller(table).AddRecordRow(testing::MakeValues({a, std::to_string(batch)}));
    }
    ASSERT_EQ(table.RowCount(), static_cast<std::size_t>(rows)) << "batch " << batch;
    EXPECT_EQ(table.Cell(0, 1), large ? "long value 0" : "s0") << "batch " << batch;
    EXPECT_EQ(table.Cell(rows - 1, 2), std::to_string(batch)) << "batch " << batch;
    if (!large) {
      EXPECT_EQ(Rows(table), (RowList{{"s0", std::to_string(batch)},
                                      {"s1", std::to_string(batch)},
                                      {"s2", std::to_string(batch)}}));
      TableOrder(table).SortRows(1, /*descending=*/true);
    }
    if (batch == 0)
      memoryAfterLargeBatch = table.MemoryBytes();
    TableReuse(table).DeleteAllRowsKeepingMemory();
    EXPECT_EQ(table.RowCount(), 0u);
  }
  // Kept, not given back and taken fresh, and not grown batch by batch either (a sort's order
  // of a few rows may stay).
  EXPECT_GE(table.MemoryBytes(), memoryAfterLargeBatch);
  EXPECT_LE(table.MemoryBytes(), memoryAfterLargeBatch + 4096);

  // Grouped, the counts start again from nothing.
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  ResultTable grouped = Scan(rule, "A=x;A=x;A=y;", conditions);
  TableReuse(grouped).DeleteAllRowsKeepingMemory();
  TableFiller(grouped).CountIntoGroup(testing::MakeValues({"x"}));
  EXPECT_EQ(Rows(grouped), (RowList{{"x", "1"}}));
}

TEST(Grouping, GroupedKeyWithoutColumnCountsEverythingInOneRow) {
  SearchConditions conditions;
  conditions.group[KeyIndex{2}] = 1;
  const Rule rule = MakeRule({{"A=", ";"}});
  const ResultTable table = Scan(rule, "A=1;A=2;A=3;", conditions);
  EXPECT_EQ(Rows(table), (RowList{{"3"}}));
}

TEST(MinimumGroupSize, KeepsLargeGroupsInOrderAndRenumbers) {
  struct Case {
    std::string minGroup;
    std::vector<int> sizes;
    RowList rows;
  };
  const std::vector<Case> cases = {
      {"3", {1, 5, 2, 10}, {{"g1", "5"}, {"g3", "10"}}},
      {"9", {10, 8}, {{"g0", "10"}}},
      {"0", {1, 2}, {{"g0", "1"}, {"g1", "2"}}},
      {"", {1, 2}, {{"g0", "1"}, {"g1", "2"}}},
      {"99", {1, 2}, {}},
  };
  const Rule rule = MakeRule({{"A=", ";"}});
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t g = 0; g < c.sizes.size(); ++g) {
      for (int i = 0; i < c.sizes[g]; ++i)
        text += "A=g" + std::to_string(g) + ";";
    }
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = 1;
    conditions.minGroup = c.minGroup;
    const ResultTable table = Scan(rule, text, conditions);
    EXPECT_EQ(Rows(table), c.rows) << "minimum " << c.minGroup;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
      EXPECT_EQ(table.Cell(r, 0), std::to_string(r + 1));
    }
  }
}

// A copy of the groups is cut and sorted on its own while the table goes on counting.
TEST(Grouping, CopyOfGroupsIsIndependentOfTheTable) {
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  ResultTable table = Scan(MakeRule({{"A=", ";"}}), "A=b;A=a;A=b;A=c;", conditions);
  ResultTable copy = TableFiller::CopyOfGroups(table);
  EXPECT_EQ(Rows(copy), (RowList{{"b", "2"}, {"a", "1"}, {"c", "1"}}));
  TableOrder(copy).ApplyMinimumGroupSize(2);
  TableFiller(table).CountIntoGroup(testing::MakeValues({"a"}));
  TableFiller(table).CountIntoGroup(testing::MakeValues({"d"}));
  EXPECT_EQ(Rows(copy), (RowList{{"b", "2"}}));
  EXPECT_EQ(Rows(table), (RowList{{"b", "2"}, {"a", "2"}, {"c", "1"}, {"d", "1"}}));
  // Counting goes on in the copy too, into the groups it was given.
  ResultTable again = TableFiller::CopyOfGroups(table);
  TableFiller(again).CountIntoGroup(testing::MakeValues({"c"}));
  TableOrder(again).SortRows(2, true);
  EXPECT_EQ(Rows(again), (RowList{{"b", "2"}, {"a", "2"}, {"c", "2"}, {"d", "1"}}));
  // Without grouping there are no groups to copy.
  EXPECT_EQ(TableFiller::CopyOfGroups(Scan(MakeRule({{"A=", ";"}}), "A=b;")).RowCount(), 0u);
}

// A copy filled again in the memory of an earlier one is the copy a fresh one would be, whatever
// the earlier one held: groups left from it must neither show nor be counted into.
TEST(Grouping, CopyFilledAgainEqualsAFreshCopy) {
  SearchConditions byFirst;
  byFirst.group[KeyIndex{0}] = 1;
  SearchConditions byBoth = byFirst;
  byBoth.group[KeyIndex{1}] = 1;
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  std::string manyGroups;
  for (int g = 0; g < 70000; ++g)
    manyGroups += "A=m" + std::to_string(g) + ";B=x;";
  const ResultTable source = Scan(rule, "A=b;B=1;A=a;B=2;A=b;B=1;", byBoth);
  struct Case {
    const char* what;
    ResultTable earlier;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"a copy of other groups, cut and sorted",
       TableFiller::CopyOfGroups(Scan(rule, "A=a;B=9;A=z;B=2;A=z;B=2;A=y;B=1;", byBoth))});
  TableOrder(cases.back().earlier).ApplyMinimumGroupSize(2);
  TableOrder(cases.back().earlier).SortRows(1, true);
  cases.push_back({"groups of another column", Scan(rule, "A=b;B=1;A=q;B=2;", byFirst)});
  cases.push_back({"rows, not grouped", Scan(rule, "A=b;B=1;A=c;B=3;")});
  cases.push_back({"many groups (a compact index)", Scan(rule, manyGroups, byFirst)});
  ResultTable merged = Scan(rule, "A=p;B=1;", byBoth);
  std::vector<ResultTable> others;
  others.push_back(Scan(rule, "A=q;B=2;A=p;B=1;A=b;B=1;", byBoth));
  ASSERT_TRUE(TableFiller(merged).AppendRecordsOfAll(std::move(others), 4, {}));
  cases.push_back({"groups merged on threads, their items not yet mapped", std::move(merged)});
  cases.push_back({"moved from", ResultTable()});
  ResultTable movedTo = std::move(cases.back().earlier);
  for (Case& c : cases) {
    ResultTable& again = c.earlier;
    TableReuse(again).BecomeCopyOfGroups(source);
    ResultTable fresh = TableFiller::CopyOfGroups(source);
    EXPECT_EQ(Titles(again), Titles(fresh)) << c.what;
    EXPECT_EQ(Rows(again), (RowList{{"b", "1", "2"}, {"a", "2", "1"}})) << c.what;
    for (const std::vector<std::string>& values :
         {std::vector<std::string>{"a", "2"}, {"z", "2"}, {"b", "1"}, {"m5", "x"}}) {
      TableFiller(again).CountIntoGroup(testing::MakeValues(values));
      TableFiller(fresh).CountIntoGroup(testing::MakeValues(values));
    }
    EXPECT_EQ(Rows(again), Rows(fresh)) << c.what;
    EXPECT_EQ(Rows(again),
              (RowList{{"b", "1", "3"}, {"a", "2", "2"}, {"z", "2", "1"}, {"m5", "x", "1"}}))
        << c.what;
    for (std::size_t row = 0; row < again.RowCount(); ++row)
      EXPECT_EQ(again.itemData(row), fresh.itemData(row)) << c.what << " row " << row;
  }
}

TEST(MinimumGroupSize, NoEffectWithoutGrouping) {
  SearchConditions conditions;
  conditions.minGroup = "5";
  EXPECT_EQ(Rows(Scan(MakeRule({{"A=", ";"}}), "A=1;A=1;", conditions)), (RowList{{"1"}, {"1"}}));
}

TEST(ResultTable, ItemDataIsAppendIndexAndCellsOutOfRangeAreEmpty) {
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += "A=" + std::to_string(i) + ";";
  const ResultTable table = Scan(MakeRule({{"A=", ";"}}), text);
  ASSERT_EQ(table.lastRow(), 9);
  EXPECT_EQ(table.Cell(0, 0), "1");
  EXPECT_EQ(table.itemData(0), ItemData{0});
  EXPECT_EQ(table.Cell(9, 0), "10");
  EXPECT_EQ(table.itemData(9), ItemData{9});
  EXPECT_EQ(table.Cell(10, 1), "");
  EXPECT_EQ(table.Cell(0, 5), "");
  EXPECT_EQ(table.FindRowByItemData(ItemData{4}), std::optional<std::size_t>(4));
  EXPECT_EQ(table.FindRowByItemData(ItemData{42}), std::nullopt);
}

}  // namespace
}  // namespace skerrivel
