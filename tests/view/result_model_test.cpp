// The list's model: which columns the list shows and what each cell says, over real pick-ups.
#include "view/result_model.h"

#include <gtest/gtest.h>

#include "engine/text/code_page.h"
#include "tests/view/view_test_fixture.h"

namespace skerrivel::testing {
namespace {

using ResultModelTest = ViewTest;

// apple comes twice, in records 1 and 3, but with sizes 10 and 30. Grouping by name therefore
// gives three groups, while grouping by name and size still gives four.
const std::vector<std::vector<std::string>> kFruit = {
    {"001", "apple", "10"}, {"002", "pear", "20"}, {"003", "apple", "30"}, {"004", "fig", "10"}};

struct GroupingCase {
  const char* name;
  // One entry per key, counted from key 1; a non-zero entry groups by that key, so {0, 1, 0, 0, 0}
  // groups by key 2.
  KeyArray<int> group;
  QStringList headers;
  std::vector<QStringList> rows;
};

// Groups are expected in the order their values first appear in the file, not sorted: apple, pear,
// fig.
TEST_F(ResultModelTest, ColumnsAndCellsWithGroupingOffAndOn) {
  const GroupingCase cases[] = {
      {"grouping off: every key with a begin string",
       {0, 0, 0, 0, 0},
       {"No", "id:", "name:", "size:"},
       {{"1", "001", "apple", "10"},
        {"2", "002", "pear", "20"},
        {"3", "003", "apple", "30"},
        {"4", "004", "fig", "10"}}},
      {"grouped on key 2: its column, then count",
       {0, 1, 0, 0, 0},
       {"No", "name:", "count"},
       {{"1", "apple", "2"}, {"2", "pear", "1"}, {"3", "fig", "1"}}},
      {"grouped on keys 2 and 3: key order, then count",
       {0, 1, 1, 0, 0},
       {"No", "name:", "size:", "count"},
       {{"1", "apple", "10", "1"},
        {"2", "pear", "20", "1"},
        {"3", "apple", "30", "1"},
        {"4", "fig", "10", "1"}}},
      {"grouped on a key without a begin string: count only",
       {0, 0, 0, 1, 0},
       {"No", "count"},
       {{"1", "4"}}},
  };
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  MakeView();
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same view runs all the cases, so columns left over from the grouping before would show
    // up here as wrong headers.
    conditions.group = c.group;
    view->OpenAndRun(path);
    EXPECT_EQ(Headers(), c.headers);
    EXPECT_EQ(Rows(), c.rows);
    // "No" is not a value column but the count is: headers No, name:, count give 2.
    EXPECT_EQ(view->table().columns().valueColumns(), c.headers.size() - 1);
  }
}

TEST_F(ResultModelTest, KeyWithoutBeginStringHasNoColumnAndValuesStayUnderTheirTitles) {
  // KEY2 is left out, so the name: text in the file is picked up by no key.
  WriteRule({{"START", "x"}, {"KEY1", "id:"}, {"KEY1_", ","}, {"KEY3", "size:"}, {"KEY3_", ";"}});
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  MakeView();
  view->OpenAndRun(path);
  EXPECT_EQ(Headers(), (QStringList{"No", "id:", "size:"}));
  ASSERT_EQ(Rows().size(), 4u);
  // The size is key 3 but list column 2. Cells looked up by key number instead of by column would
  // put it under the wrong title or lose it.
  EXPECT_EQ(Rows()[1], (QStringList{"2", "002", "20"}));
}

TEST_F(ResultModelTest, ShowsShiftJisBytesAsText) {
  const CodePage shiftJis(CodePageId::kShiftJis);
  const std::string key = *shiftJis.FromUtf8("名前:");
  const std::string value = *shiftJis.FromUtf8("りんご");
  WriteRule({{"START", "x"}, {"KEY1", key}, {"KEY1_LIST", "3"}});
  // The second value is a lone lead byte, since the line break after it cannot be a Shift_JIS
  // trail byte.
  const std::string path = WriteFile("sjis.log", key + value + "\n" + key + "\x82\n");
  MakeView();
  view->OpenAndRun(path);
  EXPECT_EQ(Headers(), (QStringList{"No", "名前:"}));
  // A lead byte without its trail byte shows as a replacement character, not as nothing.
  EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "りんご"}, {"2", QString(QChar(0xFFFD))}}));
}

TEST_F(ResultModelTest, AnswersNothingOutsideTheTable) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  MakeView();
  view->OpenAndRun(path);
  const QAbstractItemModel* model = view->model();
  EXPECT_FALSE(model->index(0, 1).data(Qt::DecorationRole).isValid());
  // Four records fill rows 0 to 3, so row 4 is the first one past the end; likewise section 4
  // below, after No and three keys.
  EXPECT_FALSE(model->data(model->index(4, 0)).isValid());
  EXPECT_FALSE(model->headerData(4, Qt::Horizontal).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
  // A cell has no child rows; a count other than 0 for a valid parent would make the list look
  // like a tree to Qt.
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
}

}  // namespace
}  // namespace skerrivel::testing
