// The clipboard text of selected rows: row order, overlapping selections, cells kept on one line.
#include "view/row_copy.h"

#include <gtest/gtest.h>

#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

using testing::MakeRule;
using testing::Scan;

TEST(RowCopy, RowsTopFirstOnceEachWithCellsOnOneLine) {
  // Values ended by a string may hold tabs and line breaks; Shift_JIS shows as text.
  const ResultTable table =
      Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), "A=a\tb;B=1;A=c\r\nd;B=2;A=\x83\x41;B=3;A=e;B=4;");
  const struct {
    const char* name;
    RowRanges ranges;
    QString expected;
  } cases[] = {
      {"one row", {{3, 3}}, "4\te\t4\n"},
      {"ranges given bottom first", {{3, 3}, {0, 0}}, "1\ta b\t1\n4\te\t4\n"},
      {"overlapping ranges",
       {{1, 2}, {0, 1}, {2, 3}},
       QStringLiteral("1\ta b\t1\n2\tc  d\t2\n3\tア\t3\n4\te\t4\n")},
      {"past the last row", {{3, 9}}, "4\te\t4\n"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowsAsTabSeparatedText(table, c.ranges), c.expected);
  }
}

TEST(RowCopy, GroupedRowsCarryTheirCountAndANoEndsTheWork) {
  SearchConditions grouped;
  grouped.group[KeyIndex{0}] = 1;
  std::string text;
  for (int i = 0; i < 10'000; ++i)
    text += "A=" + std::to_string(i % 3) + ";";
  const ResultTable groups = Scan(MakeRule({{"A=", ";"}}), text, grouped);
  EXPECT_EQ(RowsAsTabSeparatedText(groups, {{0, 2}}), "1\t0\t3334\n2\t1\t3333\n3\t2\t3333\n");

  const ResultTable rows = Scan(MakeRule({{"A=", ";"}}), text);
  int asked = 0;
  EXPECT_EQ(RowsAsTabSeparatedText(rows, {{0, 9'999}}, [&] { return ++asked < 2; }), std::nullopt);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace skerrivel::testing
