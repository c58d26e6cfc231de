// The fast table sort against std::stable_sort by MbcsCompare on random texts full of ties,
// shared prefixes and Shift_JIS oddities, and against rows compared one pair at a time; and the
// ordered form against MbcsCompare itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/table/result_table.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"
#include "engine/text/mbcs_compare.h"
#include "engine/text/text_sort.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

// Pieces that stress the order: ASCII, a double-byte character, a lone lead byte, half-width
// katakana, bytes above every lead byte, a 0x5C trail byte, EUC-JP's kana, two- and three-byte
// characters and its lone lead bytes, and (for direct comparisons) zero.
std::string RandomText(std::mt19937& random, bool withZero) {
  static const std::vector<std::string> prefixes = {
      "", "", "user", "abcdefgh", "abcdefghijklmnop", "\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F"};
  static const std::vector<std::string> pieces = {
      "a",
      "b",
      "z",
      "~",
      "\x82\xA0",
      "\x82\xA2",
      "\x95\x5C",
      "\xB1",
      "\xDF",
      "\xFD",
      "\xFF",
      "\x81",  // a lead byte: pairs with what follows, or ends the text when last
      "\x80",
      "\xE0\x40",
      "0",
      "9",
      "\xA4\xA2",
      "\xA4\xA4",
      "\x8E\xB1",
      "\x8E\xDF",
      "\x8F\xB0\xA1",
      "\x8F\xF4\xFB",
      "\x8E",
      "\x8F",
      "\x8F\xB0",
      "\xFE",
      "\xA1"};
  std::string text = prefixes[random() % prefixes.size()];
  const std::size_t pieceCount = random() % 4 == 0 ? random() % 60 : random() % 4;
  for (std::size_t i = 0; i < pieceCount; ++i) {
    if (withZero && random() % 20 == 0)
      text += '\0';
    text += pieces[random() % pieces.size()];
  }
  if (text.size() > kValueMax)
    text.resize(kValueMax);
  return text;
}

std::string OrderedForm(std::string_view text, const CodePage& codePage) {
  std::uint32_t length = 0;
  OrderedFormKey(text, 0, codePage, length);
  std::string form;
  for (std::size_t depth = 0; depth < length; depth += 8) {
    const std::uint64_t key = OrderedFormKey(text, depth, codePage, length);
    for (int b = 7; b >= 0; --b)
      form += static_cast<char>((key >> (8 * b)) & 0xFF);
  }
  form.resize(length);
  return form;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(OrderedForm, ByteOrderIsMbcsCompareOrder) {
  std::mt19937 random(7);
  for (const CodePageId id : {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp}) {
    const CodePage codePage(id);
    for (int i = 0; i < 20000; ++i) {
      const std::string a = RandomText(random, true);
      const std::string b =
          i % 3 == 0 ? a.substr(0, random() % (a.size() + 1)) : RandomText(random, true);
      const std::string formA = OrderedForm(a, codePage);
      const std::string formB = OrderedForm(b, codePage);
      ASSERT_EQ(formA.find('\0'), std::string::npos);
      ASSERT_EQ(Sign(formA.compare(formB)), MbcsCompare(a, b, codePage))
          << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
    }
  }
}

// Text without a byte that takes a tag is its own form, at every depth; a tagged byte or a zero
// byte anywhere changes the form from there on only.
TEST(OrderedForm, PlainTextIsItsOwnForm) {
  const std::string plain = "/var/log/app/service-12/part/0042.log?q=1&x=~";
  const struct {
    CodePageId codePage;
    std::string text;
    std::string form;
  } cases[] = {
      {CodePageId::kShiftJis, plain, plain},
      {CodePageId::kEucJp, plain, plain},
      {CodePageId::kUtf8, plain, plain},
      {CodePageId::kUtf8, plain + "\xE3\x81\x82", plain + "\xE3\x81\x82"},
      {CodePageId::kShiftJis, plain + "\xB1", plain + "\x80\xB1"},
      {CodePageId::kShiftJis, plain + "\x82\xA0", plain + "\x81\x82\xA0"},
      {CodePageId::kUtf8, plain + std::string(1, '\0') + "tail", plain},
      {CodePageId::kShiftJis, "", ""},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      const std::string text = c.text.substr(0, cut);
      const std::string form = OrderedForm(text, CodePage(c.codePage));
      // A cut through a tagged character leaves a form that is a prefix of the whole one.
      EXPECT_EQ(form, c.form.substr(0, form.size())) << ::testing::PrintToString(text);
      if (cut == c.text.size()) {
        EXPECT_EQ(form, c.form) << ::testing::PrintToString(text);
      }
    }
  }
}

// Rows of (random text, unique tag); the tag column tells which row went where.
struct Fixture {
  ResultTable table;
  std::vector<std::pair<std::string, std::string>> rows;  // the reference, in table order
};

Fixture MakeTable(std::mt19937& random, std::size_t n, const CodePage& codePage) {
  Fixture f;
  f.table = ResultTable(TableColumns(testing::MakeRule({{"A=", ";"}, {"B=", ";"}}), {}, codePage));
  // A few hundred distinct texts, so most rows tie with many others.
  std::vector<std::string> pool;
  for (int i = 0; i < 300; ++i)
    pool.push_back(RandomText(random, false));
  for (std::size_t i = 0; i < n; ++i) {
    const std::string text = pool[random() % pool.size()];
    const std::string tag = std::to_string(i);
    ValueSet values;
    std::memcpy(values.bytes[0].data(), text.data(), text.size());
    values.length[0] = text.size();
    std::memcpy(values.bytes[1].data(), tag.data(), tag.size());
    values.length[1] = tag.size();
    TableFiller(f.table).AddRecordRow(values);
    f.rows.emplace_back(text, tag);
  }
  return f;
}

TEST(SortRows, MatchesStableSortByMbcsCompare) {
  std::mt19937 random(11);
  for (const CodePageId id : {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp}) {
    const CodePage codePage(id);
    for (const std::size_t n : {2u, 40u, 49u, 700u, 20000u, 70000u}) {
      Fixture f = MakeTable(random, n, codePage);
      // Several sorts in a row, by the texts and by the unique tags: each must keep the order the
      // previous one left among equal texts.
      for (const auto& sort : {std::pair{1, true},
                               {2, true},
                               {1, false},
                               {1, true},
                               {2, false},
                               {1, true},
                               {2, true}}) {
        // Named copies rather than a structured binding, which Clang 14 cannot capture.
        const int column = sort.first;
        const bool descending = sort.second;
        TableOrder(f.table).SortRows(column, descending);
        std::stable_sort(f.rows.begin(), f.rows.end(), [&](const auto& a, const auto& b) {
          const int r = column == 1 ? MbcsCompare(a.first, b.first, codePage)
                                    : MbcsCompare(a.second, b.second, codePage);
          return descending ? r > 0 : r < 0;
        });
        ASSERT_EQ(f.table.RowCount(), f.rows.size());
        for (std::size_t r = 0; r < n; ++r) {
          ASSERT_EQ(f.table.Cell(r, 2), f.rows[r].second)
              << "code page " << static_cast<int>(id) << ", " << n << " rows, row " << r
              << ", column " << column << (descending ? " descending" : " ascending");
        }
      }
    }
  }
}

TEST(SortRows, CountsSortAsNumbersStably) {
  std::mt19937 random(5);
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  std::string text;
  // Counts from 1 to 300 with many equal: groups named by their first appearance.
  for (int i = 0; i < 20000; ++i)
    text += "A=g" + std::to_string(std::min(random() % 3000, random() % 3000)) + ";";
  ResultTable table = testing::Scan(testing::MakeRule({{"A=", ";"}}), text, conditions);
  std::vector<std::pair<std::uint64_t, std::string>> rows;
  for (std::size_t r = 0; r < table.RowCount(); ++r)
    rows.emplace_back(table.Count(r), table.Cell(r, 1));
  for (const bool descending : {false, true, true}) {
    TableOrder(table).SortRows(2, descending);
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      return descending ? a.first > b.first : a.first < b.first;
    });
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(table.Count(r), rows[r].first);
      ASSERT_EQ(table.Cell(r, 1), rows[r].second);
    }
  }
}

// The order written the obvious way, for the fast sort to be held against: two rows compared by
// MbcsCompare on the column's cells, a count as its decimal text padded on the left with zeros to
// the widest 64-bit count (so that text order is number order), std::stable_sort over positions.
std::string CountSortText(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  return std::string(20 - digits.size(), '0') + digits;
}

int CompareRows(const ResultTable& table, std::size_t rowA, std::size_t rowB, int column,
                bool descending) {
  const int r = table.columns().column(column).kind == ColumnKind::kCount
                    ? MbcsCompare(CountSortText(table.Count(rowA)),
                                  CountSortText(table.Count(rowB)), table.columns().codePage())
                    : MbcsCompare(table.KeyCell(rowA, column), table.KeyCell(rowB, column),
                                  table.columns().codePage());
  return descending ? -r : r;
}

std::vector<ItemData> ReferenceOrder(const ResultTable& table, int column, bool descending) {
  std::vector<std::size_t> rows(table.RowCount());
  for (std::size_t r = 0; r < rows.size(); ++r)
    rows[r] = r;
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    return CompareRows(table, a, b, column, descending) < 0;
  });
  std::vector<ItemData> order;
  for (const std::size_t r : rows)
    order.push_back(table.itemData(r));
  return order;
}

TEST(CountSortText, PaddedTextOrderIsNumberOrder) {
  EXPECT_EQ(CountSortText(7), "00000000000000000007");
  EXPECT_EQ(CountSortText(18446744073709551615ull), "18446744073709551615");
  EXPECT_LT(CountSortText(9), CountSortText(10));
  EXPECT_LT(CountSortText(999999999), CountSortText(1000000000));
}

std::string Records(const std::vector<std::string>& values) {
  std::string text;
  // The second key keeps a record with an empty first value from being all empty.
  for (const std::string& v : values)
    text += "A=" + v + ";B=x;";
  return text;
}

// On texts that tie over long prefixes (paths), in both directions, on the count column, and on
// tables already sorted by another column (rows no longer in the order they were added).
TEST(SortedOrder, MatchesRowsComparedOneByOne) {
  std::vector<std::string> values;
  for (int i = 0; i < 3000; ++i) {
    // Long shared prefixes, ties, prefixes of each other, and multibyte text.
    values.push_back("/var/log/app/service-" + std::to_string(i % 37) + "/part/" +
                     std::to_string((i * 7919) % 101));
    if (i % 50 == 0)
      values.push_back("/var/log/app/service-" + std::to_string(i % 37));
    if (i % 70 == 0)
      values.push_back("\x83\x41/\xb1" + std::to_string(i % 3));
  }
  SearchConditions grouped;
  grouped.group[KeyIndex{0}] = 1;
  const Rule rule = testing::MakeRule({{"A=", ";"}, {"B=", ";"}});
  const ResultTable rows = testing::Scan(rule, Records(values));
  const ResultTable groups =
      testing::Scan(testing::MakeRule({{"A=", ";"}}), Records(values), grouped);
  ResultTable groupsByCount =
      testing::Scan(testing::MakeRule({{"A=", ";"}}), Records(values), grouped);
  TableOrder(groupsByCount).SortRows(2, true);
  ResultTable rowsByText = testing::Scan(rule, Records(values));
  TableOrder(rowsByText).SortRows(1, false);
  // Only some of the stored groups still shown.
  ResultTable largeGroups =
      testing::Scan(testing::MakeRule({{"A=", ";"}}), Records(values), grouped);
  TableOrder(largeGroups).ApplyMinimumGroupSize(2);
  const struct {
    const char* name;
    const ResultTable& table;
    int column;
  } cases[] = {{"paths", rows, 1},
               {"all equal", rows, 2},
               {"groups", groups, 1},
               {"counts", groups, 2},
               {"groups sorted by count, by text", groupsByCount, 1},
               {"rows sorted by text, by the other column", rowsByText, 2},
               {"groups over a minimum", largeGroups, 1},
               {"groups over a minimum by count", largeGroups, 2}};
  for (const auto& c : cases) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (descending ? " descending" : " ascending"));
      const auto order = TableOrder::SortedOrder(c.table, c.column, descending);
      ASSERT_TRUE(order.has_value());
      EXPECT_EQ(*order, ReferenceOrder(c.table, c.column, descending));
    }
  }
  EXPECT_EQ(TableOrder::SortedOrder(rows, 0, false), std::vector<ItemData>{});
  EXPECT_EQ(TableOrder::SortedOrder(rows, 3, false), std::vector<ItemData>{});
}

// Tables large enough for the sort to spread its work over threads: one run of tied prefixes that
// covers nearly every row (sorted further with its work spread), runs of equal texts of every
// size (taken whole by one thread), and the same after another sort (equal texts put back in the
// order shown). Whether to go on is asked on the thread that called the sort only.
TEST(SortedOrder, LargeTablesMatchRowsComparedOneByOne) {
  std::mt19937 random(3);
  std::vector<std::string> values;
  for (int i = 0; i < 140'000; ++i) {
    const auto r = static_cast<unsigned>(random());
    if (r % 16 == 0)
      values.push_back("\x83\x41" + std::to_string(r % 5));
    else if (r % 16 == 1)
      values.push_back("/api/v1/items/" + std::to_string(r % 97));
    else
      values.push_back("/var/log/app/service-" + std::to_string(r % 7) + "/part/" +
                       std::to_string(r % 30011));
  }
  const Rule rule = testing::MakeRule({{"A=", ";"}, {"B=", ";"}});
  const ResultTable rows = testing::Scan(rule, Records(values));
  ResultTable rowsByText = testing::Scan(rule, Records(values));
  TableOrder(rowsByText).SortRows(1, true);
  const struct {
    const char* name;
    const ResultTable& table;
    int column;
  } cases[] = {{"paths", rows, 1},
               {"all equal", rows, 2},
               {"paths sorted before", rowsByText, 1},
               {"all equal, sorted before", rowsByText, 2}};
  const std::thread::id caller = std::this_thread::get_id();
  for (const auto& c : cases) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (descending ? " descending" : " ascending"));
      std::atomic<bool> askedElsewhere = false;
      const auto order = TableOrder::SortedOrder(c.table, c.column, descending, [&] {
        if (std::this_thread::get_id() != caller)
          askedElsewhere = true;
        return true;
      });
      ASSERT_TRUE(order.has_value());
      EXPECT_EQ(*order, ReferenceOrder(c.table, c.column, descending));
      EXPECT_FALSE(askedElsewhere);
    }
  }
  // Once the answer has been no, however far the threads had come, no order comes back. The
  // shown positions alone are read with four looks at whether to go on.
  for (const int asksBeforeNo : {0, 3, 8, 30, 200}) {
    std::atomic<int> asks = 0;
    const auto order =
        TableOrder::SortedOrder(rowsByText, 1, false, [&] { return asks++ < asksBeforeNo; });
    EXPECT_TRUE(!order.has_value() || asks <= asksBeforeNo) << asksBeforeNo;
    if (asksBeforeNo < 4) {
      EXPECT_FALSE(order.has_value()) << asksBeforeNo;
    }
  }
}

}  // namespace
}  // namespace skerrivel
