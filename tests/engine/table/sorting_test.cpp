// Header-click sorting: direction per column, text and count orders, "No" renumbering, stopping.
#include "engine/table/sorting.h"
#include "engine/table/table_order.h"

#include <gtest/gtest.h>

#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::Scan;

std::vector<std::string> Column(const ResultTable& table, int column) {
  std::vector<std::string> cells;
  for (std::size_t r = 0; r < table.RowCount(); ++r)
    cells.push_back(table.Cell(r, column));
  return cells;
}

std::string Records(const std::vector<std::string>& values) {
  std::string text;
  // The second key keeps a record with an empty first value from being all empty.
  for (const std::string& v : values)
    text += "A=" + v + ";B=x;";
  return text;
}

TEST(ClickColumn, AlternatesFromDescendingAndRenumbers) {
  ResultTable table = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), "A=b;B=2;A=c;B=1;A=a;B=3;");
  SortDirections directions;
  const std::vector<std::vector<std::string>> expected = {
      {"c", "b", "a"}, {"a", "b", "c"}, {"c", "b", "a"}};
  for (const auto& order : expected) {
    ASSERT_TRUE(ClickColumn(table, directions, 1));
    EXPECT_EQ(Column(table, 1), order);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"1", "2", "3"}));
  }
  // Column 2 has its own alternation: its first click sorts descending.
  ASSERT_TRUE(ClickColumn(table, directions, 2));
  EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ClickColumn, NumberColumnAndMissingColumnsAreInert) {
  ResultTable table = Scan(MakeRule({{"A=", ";"}}), Records({"b", "a"}));
  SortDirections directions;
  EXPECT_FALSE(ClickColumn(table, directions, 0));
  EXPECT_FALSE(ClickColumn(table, directions, 2));
  EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(directions.Get(1), SortDirection::kAscending);
}

TEST(SortRows, TextOrders) {
  struct Case {
    CodePageId codePage;
    std::vector<std::string> values;
    std::vector<std::string> ascending;
  };
  const std::vector<Case> cases = {
      {CodePageId::kShiftJis, {"9", "10", "100"}, {"10", "100", "9"}},
      {CodePageId::kShiftJis, {"ab", "", "a"}, {"", "a", "ab"}},
      // Half-width katakana (one byte 0xB1) before a double-byte character (0x82 0xA0).
      {CodePageId::kShiftJis, {"\x82\xA0", "\xB1"}, {"\xB1", "\x82\xA0"}},
      // Without double-byte characters it is plain byte order.
      {CodePageId::kUtf8, {"\xB1", "\x82\xA0"}, {"\x82\xA0", "\xB1"}},
      // Texts sharing a long prefix are told apart beyond it.
      {CodePageId::kShiftJis, {"abcdefZ", "abcdefA"}, {"abcdefA", "abcdefZ"}},
      {CodePageId::kShiftJis,
       {"\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x82\xA2", "\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x82\xA0"},
       {"\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x82\xA0", "\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x82\xA2"}},
  };
  for (const Case& c : cases) {
    ResultTable table =
        Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), Records(c.values), {}, CodePage(c.codePage));
    TableOrder(table).SortRows(1, false);
    EXPECT_EQ(Column(table, 1), c.ascending);
  }
}

TEST(SortRows, CountColumnIsNumericAndEqualTextsKeepTheirOrder) {
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  std::string text;
  const std::vector<std::pair<std::string, int>> groups = {{"g9", 9}, {"g100", 100}, {"g10", 10}};
  for (const auto& [name, count] : groups) {
    for (int i = 0; i < count; ++i)
      text += "A=" + name + ";";
  }
  ResultTable table = Scan(MakeRule({{"A=", ";"}}), text, conditions);
  TableOrder(table).SortRows(2, false);
  EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"9", "10", "100"}));

  ResultTable same = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), "A=x;B=1;A=x;B=2;A=x;B=3;");
  TableOrder(same).SortRows(1, true);
  EXPECT_EQ(Column(same, 2), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(SortedOrder, LeavesTheTableAloneUntilApplied) {
  ResultTable table = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), Records({"b", "c", "a", "b"}));
  ResultTable reference = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), Records({"b", "c", "a", "b"}));
  const std::vector<ItemData> order = *TableOrder::SortedOrder(table, 1, true);
  EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"b", "c", "a", "b"}));
  TableOrder(table).ApplyOrder(order);
  TableOrder(reference).SortRows(1, true);
  EXPECT_EQ(Column(table, 1), Column(reference, 1));
  EXPECT_EQ(table.itemData(1), ItemData{0});  // the first "b" stays before the second
  EXPECT_TRUE(TableOrder::SortedOrder(table, 0, false)->empty());
  TableOrder(table).ApplyOrder(
      {ItemData{1}, ItemData{2}});  // an order of the wrong size changes nothing
  EXPECT_EQ(Column(table, 1), Column(reference, 1));
}

TEST(SortedOrder, StopsWhenAskedAndLeavesTheTableAlone) {
  std::vector<std::string> values;
  for (int i = 0; i < 300'000; ++i)
    values.push_back("/srv/data/" + std::to_string((std::int64_t{i} * 7919) % 300'000));
  const ResultTable table = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), Records(values));
  const std::vector<std::string> before = Column(table, 1);
  for (const int askedBeforeNo : {0, 1, 3}) {
    SCOPED_TRACE(askedBeforeNo);
    int asked = 0;
    const auto order =
        TableOrder::SortedOrder(table, 1, false, [&] { return asked++ < askedBeforeNo; });
    EXPECT_FALSE(order.has_value());
    EXPECT_GT(asked, askedBeforeNo) << "whether to go on was asked";
  }
  EXPECT_EQ(Column(table, 1), before);
}

// Rows that come after a sort land where a stable sort of all the rows would put them: after the
// rows they sort equal to, in the order they came. B numbers the records, to show which is which.
TEST(InsertRecordsInOrder, PlacesNewRowsAsASortOfAllRowsWould) {
  struct Case {
    std::vector<std::string> before;
    std::vector<std::string> added;
    bool descending;
  };
  std::vector<Case> cases = {
      {{"b", "d", "b", "f"}, {"b", "a", "g", "d", "b"}, false},
      {{"b", "d", "b", "f"}, {"b", "a", "g", "d", "b"}, true},
      {{"", "x"}, {"", "x", ""}, false},
      {{}, {"c", "a"}, false},
      {{"a"}, {}, true},
  };
  // Many rows and few distinct texts: many ties, new rows between old ones.
  Case many{{}, {}, false};
  for (unsigned i = 0; i < 300; ++i)
    (i < 240 ? many.before : many.added)
        .push_back(std::string(1, static_cast<char>('a' + (i * 7919u) % 13)));
  cases.push_back(many);
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " + " + ::testing::PrintToString(c.added) +
                 (c.descending ? " descending" : " ascending"));
    std::string before;
    std::string added;
    for (std::size_t i = 0; i < c.before.size() + c.added.size(); ++i) {
      const bool old = i < c.before.size();
      const std::string& value = old ? c.before[i] : c.added[i - c.before.size()];
      (old ? before : added) += "A=" + value + ";B=" + std::to_string(i) + ";";
    }
    ResultTable table = Scan(rule, before);
    TableOrder(table).SortRows(1, c.descending);
    ResultTable whole = Scan(rule, before + added);
    TableOrder(whole).SortRows(1, c.descending);
    ResultTable addedRows = Scan(rule, added);
    const std::vector<std::size_t> positions =
        TableOrder(table).InsertRecordsInOrder(addedRows, 1, c.descending);
    EXPECT_EQ(addedRows.RowCount(), 0u);
    EXPECT_EQ(Column(table, 2), Column(whole, 2));
    EXPECT_EQ(Column(table, 0), Column(whole, 0));
    std::vector<std::size_t> expected;
    for (std::size_t row = 0; row < whole.RowCount(); ++row) {
      if (std::stoul(whole.Cell(row, 2)) >= c.before.size())
        expected.push_back(row);
    }
    EXPECT_EQ(positions, expected);
  }
}

// Key 1 ends at LF: on CR LF lines its values keep the line end's CR, which nothing shows. Values
// that look the same tie, and keep the order of their records, in a sort and among rows inserted
// into a sorted table.
TEST(SortRows, ValuesThatDifferOnlyByALineEndCrTie) {
  const Rule rule = MakeRule({{"A=", "\n"}, {"B=", ";"}});
  const std::vector<std::string> values = {"b\r", "a", "b", "a\r", "c", "b\r\r"};
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i)
    text += "A=" + values[i] + "\nB=" + std::to_string(i) + ";\n";
  const std::string before = text.substr(0, text.find("A=c"));
  const std::string added = text.substr(before.size());
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    // Two CRs look the same too, but only one is a line end's: "b\r" is left after it.
    const std::vector<std::string> order =
        descending ? std::vector<std::string>{"4", "5", "0", "2", "1", "3"}
                   : std::vector<std::string>{"1", "3", "0", "2", "5", "4"};
    ResultTable whole = Scan(rule, text);
    TableOrder(whole).SortRows(1, descending);
    EXPECT_EQ(Column(whole, 2), order);
    ResultTable table = Scan(rule, before);
    TableOrder(table).SortRows(1, descending);
    ResultTable addedRows = Scan(rule, added);
    TableOrder(table).InsertRecordsInOrder(addedRows, 1, descending);
    EXPECT_EQ(Column(table, 2), order);
  }
}

}  // namespace
}  // namespace skerrivel
