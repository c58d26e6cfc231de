// The bars in a grouped list's count cells: what the model tells of each count, the bars' lengths
// and the shares beside the counts on the list's pixels, the texts left as they are, and the
// list exactly as before with the bars turned off.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QtTest/QTest>

#include "tests/view/view_test_fixture.h"
#include "view/result_model.h"
#include "view/row_delegate.h"

namespace skerrivel::testing {
namespace {

// apple 3, pear 1, fig 2: six records.
const std::vector<std::vector<std::string>> kFruit = {{"001", "apple", "10"}, {"002", "pear", "20"},
                                                      {"003", "apple", "30"}, {"004", "fig", "10"},
                                                      {"005", "apple", "10"}, {"006", "fig", "40"}};

class CountBarsTest : public ViewTest {
 protected:
  void OpenGrouped(bool bars) {
    WriteSampleRule();
    MakeView();
    view->SetCountBars(bars);
    conditions.group[KeyIndex{1}] = 1;
    view->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  }
  QVariant Data(int row, int column, int role) const {
    return view->model()->index(row, column).data(role);
  }
  // The right end (exclusive) of the bar colour along the cell's middle line; its left when none.
  int BarEnd(const QImage& image, const QRect& cell) const {
    const int y = cell.center().y();
    int end = cell.left();
    for (int x = cell.left(); x <= cell.right(); ++x) {
      if (image.pixelColor(x, y) == kCountBarColor)
        end = x + 1;
    }
    return end;
  }
  // Pixels of the cell, right of x, that are neither the window colour nor the bar.
  int InkRightOf(const QImage& image, const QRect& cell, int x) const {
    int ink = 0;
    const QColor base = view->palette().color(QPalette::Base);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int px = x; px <= cell.right(); ++px) {
        const QColor pixel = image.pixelColor(px, y);
        ink += pixel != base && pixel != kCountBarColor ? 1 : 0;
      }
    }
    return ink;
  }
};

TEST_F(CountBarsTest, ModelTellsEachCountAgainstTheLargestAndItsShareLeavingTheTextsAlone) {
  OpenGrouped(true);
  ASSERT_EQ(Rows(),
            (std::vector<QStringList>{{"1", "apple", "3"}, {"2", "pear", "1"}, {"3", "fig", "2"}}));
  const int count = 2;
  const double ofLargest[] = {1.0, 1.0 / 3, 2.0 / 3};
  const double share[] = {0.5, 1.0 / 6, 2.0 / 6};
  for (int row = 0; row < 3; ++row) {
    EXPECT_DOUBLE_EQ(Data(row, count, kCountOfLargestRole).toDouble(), ofLargest[row]);
    EXPECT_DOUBLE_EQ(Data(row, count, kCountShareRole).toDouble(), share[row]);
    EXPECT_FALSE(Data(row, 1, kCountOfLargestRole).isValid());
  }
  // Sorting moves the bars with their rows.
  view->OnColumnClick(count);
  EXPECT_EQ(Data(0, 1, Qt::DisplayRole).toString(), "apple");
  EXPECT_DOUBLE_EQ(Data(2, count, kCountOfLargestRole).toDouble(), 1.0 / 3);
  // The minimum group size: the largest of those shown, the share of every record counted (the
  // pear's too, as the status bar counts them).
  conditions.minGroup = "2";
  view->OnRedisplay();
  ASSERT_EQ(Rows(), (std::vector<QStringList>{{"1", "apple", "3"}, {"2", "fig", "2"}}));
  EXPECT_DOUBLE_EQ(Data(1, count, kCountOfLargestRole).toDouble(), 2.0 / 3);
  EXPECT_DOUBLE_EQ(Data(1, count, kCountShareRole).toDouble(), 2.0 / 6);
  // A list that does not group has no count cells.
  conditions.group[KeyIndex{1}] = 0;
  view->OnRedisplay();
  EXPECT_FALSE(Data(0, 3, kCountOfLargestRole).isValid());
  EXPECT_EQ(ShareText(0.124), "12.4%");
  EXPECT_EQ(ShareText(1.0), "100.0%");
}

TEST_F(CountBarsTest, BarsGrowWithTheCountsAndTheSharesStandBesideThem) {
  OpenGrouped(true);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  const int count = 2;
  // Widened to show the share of the largest count whole.
  EXPECT_GE(view->columnWidth(count), CountWithShareWidth(3, view->fontMetrics()));
  view->setColumnWidth(count, 200);
  QApplication::processEvents();
  const QImage image = view->viewport()->grab().toImage();
  const QRect largest = view->visualRect(view->model()->index(0, count));
  const QRect third = view->visualRect(view->model()->index(1, count));
  EXPECT_EQ(BarEnd(image, largest), largest.left() + largest.width() - 1);
  EXPECT_NEAR(BarEnd(image, third), third.left() + 1 + (third.width() - 2) / 3.0, 1.0);
  // The share is written after the count, well beyond its digit.
  const int afterDigit = largest.left() + 4 + 2 * WidestDigitAdvance(view->fontMetrics());
  EXPECT_GT(InkRightOf(image, largest, afterDigit), 0);
}

TEST_F(CountBarsTest, TurnedOffTheCellsAreAsBefore) {
  OpenGrouped(false);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  const int count = 2;
  // The count column keeps its starting width.
  EXPECT_EQ(view->columnWidth(count), 50);
  view->setColumnWidth(count, 200);
  QApplication::processEvents();
  const QImage image = view->viewport()->grab().toImage();
  for (int row = 0; row < 3; ++row) {
    const QRect cell = view->visualRect(view->model()->index(row, count));
    EXPECT_EQ(BarEnd(image, cell), cell.left()) << row;
    EXPECT_EQ(
        InkRightOf(image, cell, cell.left() + 4 + 2 * WidestDigitAdvance(view->fontMetrics())), 0)
        << row;
  }
  // Turned on again, they come back at once.
  view->SetCountBars(true);
  QApplication::processEvents();
  const QImage again = view->viewport()->grab().toImage();
  const QRect first = view->visualRect(view->model()->index(0, count));
  EXPECT_EQ(BarEnd(again, first), first.left() + first.width() - 1);
}

}  // namespace
}  // namespace skerrivel::testing
