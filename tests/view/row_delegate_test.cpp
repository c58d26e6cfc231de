// Row painting, checked on the pixels of the real list: window-colour cells, text inset, the red
// frame of selected rows, no highlight, no focus mark, one line per cell.
#include "view/row_delegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QtTest/QTest>

#include "tests/view/view_test_fixture.h"

namespace skerrivel::testing {
namespace {

class RowDelegateTest : public ViewTest {
 protected:
  // Opens a file of the sample rule and shows the list with the given rows selected.
  void ShowRows(const std::vector<std::vector<std::string>>& records,
                const std::vector<int>& selectedRows) {
    WriteSampleRule();
    MakeView();
    view->OpenAndRun(WriteFile("rows.log", SampleText(records)));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (const int row : selectedRows) {
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  QImage Grab() const { return view->viewport()->grab().toImage(); }

  // The row's rectangle across every column: right and bottom exclusive.
  QRect RowRect(int row) const {
    const QRect first = view->visualRect(view->model()->index(row, 0));
    const QRect last =
        view->visualRect(view->model()->index(row, view->model()->columnCount() - 1));
    return QRect(QPoint(first.left(), first.top()), QPoint(last.right(), last.bottom()));
  }
  QRect CellRect(int row, int column) const {
    return view->visualRect(view->model()->index(row, column));
  }

  QColor base() const { return view->palette().color(QPalette::Base); }
};

bool IsFrameRed(QColor pixel) {
  return pixel == kSelectedFrameColor;
}

// How many pixels of the area differ from the colour.
int PixelsOtherThan(const QImage& image, const QRect& area, QColor colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) != colour)
        ++count;
    }
  }
  return count;
}

const std::vector<std::vector<std::string>> kThreeRows = {
    {"001", "apple", "10"}, {"002", "pear", "20"}, {"003", "fig", "30"}};

TEST_F(RowDelegateTest, UnselectedRowIsWindowColourWithTextInsetFourAndOne) {
  ShowRows(kThreeRows, {});
  // The current row with the focus gets no mark of its own.
  view->setFocus();
  view->selectionModel()->setCurrentIndex(view->model()->index(2, 1),
                                          QItemSelectionModel::NoUpdate);
  const QImage image = Grab();
  for (int column = 0; column < view->model()->columnCount(); ++column) {
    SCOPED_TRACE(column);
    const QRect cell = CellRect(2, column);
    // The top pixel row and the four pixel columns at the left stay clear of text.
    EXPECT_EQ(PixelsOtherThan(image, QRect(cell.left(), cell.top(), cell.width(), 1), base()), 0);
    EXPECT_EQ(PixelsOtherThan(image, QRect(cell.left(), cell.top(), 4, cell.height()), base()), 0);
    EXPECT_GT(PixelsOtherThan(image, cell, base()), 0) << "the cell's text is drawn";
    EXPECT_EQ(image.pixelColor(cell.right(), cell.bottom()), base());
  }
}

TEST_F(RowDelegateTest, SelectedRowsGetSeparateRedFramesAndNoHighlight) {
  ShowRows(kThreeRows, {0, 1});
  const QImage image = Grab();
  const QColor highlight = view->palette().color(QPalette::Highlight);
  for (const int row : {0, 1}) {
    SCOPED_TRACE(row);
    const QRect r = RowRect(row);
    const int right = r.left() + r.width();   // exclusive
    const int bottom = r.top() + r.height();  // exclusive
    EXPECT_TRUE(IsFrameRed(image.pixelColor(1, r.top())));
    EXPECT_TRUE(IsFrameRed(image.pixelColor(right - 2, r.top())));
    EXPECT_TRUE(IsFrameRed(image.pixelColor(right - 2, bottom - 2)));
    EXPECT_TRUE(IsFrameRed(image.pixelColor(1, bottom - 2)));
    EXPECT_TRUE(IsFrameRed(image.pixelColor((right - 2) / 2, bottom - 2)));
    EXPECT_TRUE(IsFrameRed(image.pixelColor(right - 2, (r.top() + bottom) / 2)));
    // Outside the frame: the list's left pixel, the rightmost pixel column and the bottom pixel
    // row, so that frames of adjacent rows never touch.
    EXPECT_FALSE(IsFrameRed(image.pixelColor(0, r.top())));
    EXPECT_FALSE(IsFrameRed(image.pixelColor(right - 1, r.top())));
    EXPECT_EQ(PixelsOtherThan(image, QRect(0, bottom - 1, right, 1), base()), 0);
    // No fill: inside the frame the list's own background shows, and never the highlight.
    const QRect cell = CellRect(row, 1);
    EXPECT_EQ(PixelsOtherThan(image, QRect(cell.left(), r.top() + 1, 4, r.height() - 3), base()),
              0);
    for (int x = 0; x < right; ++x)
      ASSERT_NE(image.pixelColor(x, r.top() + 5), highlight) << x;
  }
  // The unselected row below has no frame.
  const QRect third = RowRect(2);
  EXPECT_FALSE(IsFrameRed(image.pixelColor(1, third.top())));
}

TEST_F(RowDelegateTest, FirstColumnTextRunsOnUnderTheNextCellsWhichCoverItUnlessSelected) {
  ShowRows(kThreeRows, {0});
  view->setColumnWidth(0, 6);
  QApplication::processEvents();
  const QImage image = Grab();
  // "No" is laid out over the whole row; past its narrow column only a selected row, which fills
  // nothing, lets it show.
  const QRect selected = CellRect(0, 1);
  const QRect unselected = CellRect(1, 1);
  EXPECT_GT(PixelsOtherThan(image, QRect(selected.left(), selected.top() + 1, 4, 10), base()), 0);
  EXPECT_EQ(PixelsOtherThan(image, QRect(unselected.left(), unselected.top(), 4, 10), base()), 0);
}

TEST_F(RowDelegateTest, PartRepaintedAloneShowsWhatAWholeRepaintShowsThere) {
  // Row 0 selected, the first column narrow so that its text runs on under the next cells: a
  // part of the list repainted alone (a count changing while following) must come out as the
  // whole list painted at once does.
  ShowRows(kThreeRows, {0});
  view->setColumnWidth(0, 6);
  QApplication::processEvents();
  const QImage whole = Grab();
  const int last = view->model()->columnCount() - 1;
  const struct {
    const char* what;
    QRect area;
  } cases[] = {
      {"an unselected row's last cell", CellRect(1, last)},
      {"a selected row's middle cell", CellRect(0, 2)},
      {"a selected row's last cell, where its frame ends", CellRect(0, last)},
      {"under the first column's text in a selected row", CellRect(0, 1)},
      {"under the first column's text in an unselected row", CellRect(2, 1)},
      {"across two rows and two cells",
       CellRect(0, 2).united(CellRect(1, 3)).adjusted(3, 5, -3, -5)},
      {"below the last row", QRect(0, RowRect(2).bottom() + 1, whole.width(), 10)},
  };
  for (const auto& [what, area] : cases) {
    SCOPED_TRACE(what);
    QImage part(whole.size(), whole.format());
    part.fill(Qt::magenta);
    view->viewport()->render(&part, area.topLeft(), QRegion(area));
    EXPECT_TRUE(part.copy(area) == whole.copy(area)) << "pixels differ in the area repainted";
  }
}

TEST(DigitsFitTest, SaysFitOnlyWhereElidingWouldLeaveTheTextWhole) {
  const QFontMetrics metrics(QApplication::font());
  const int widest = WidestDigitAdvance(metrics);
  ASSERT_GT(widest, 0);
  const QString texts[] = {"", "0", "7", "11111", "48213", "1234567890", "99999999999999"};
  for (const QString& text : texts) {
    for (int width = 0; width <= 20 * widest; ++width) {
      if (DigitsFit(text, widest, width)) {
        ASSERT_EQ(metrics.elidedText(text, Qt::ElideRight, width), text)
            << text.toStdString() << " in " << width;
      }
    }
  }
  // A count in a column with room to spare is not measured; what is not all digits always is.
  EXPECT_TRUE(DigitsFit("12345", widest, 6 * widest));
  EXPECT_FALSE(DigitsFit("12345", widest, 5 * widest));
  for (const char* other : {"1 2", "12a", "-5", "WWW", "１２"})
    EXPECT_FALSE(DigitsFit(QString::fromUtf8(other), widest, 1000)) << other;
}

TEST_F(RowDelegateTest, FrameStartsAtTheLeftOfTheVisibleAreaWhenScrolled) {
  ShowRows(kThreeRows, {1});
  for (int column = 1; column < view->model()->columnCount(); ++column)
    view->setColumnWidth(column, 600);
  QApplication::processEvents();
  view->horizontalScrollBar()->setValue(300);
  ASSERT_GT(view->horizontalScrollBar()->value(), 0);
  const QImage image = Grab();
  const QRect r = RowRect(1);
  EXPECT_TRUE(IsFrameRed(image.pixelColor(1, r.top())));
  EXPECT_TRUE(IsFrameRed(image.pixelColor(1, r.top() + r.height() - 2)));
  EXPECT_TRUE(IsFrameRed(image.pixelColor(image.width() / 2, r.top())));
}

TEST_F(RowDelegateTest, LineBreaksDoNotBreakTheLineAndLongTextStaysInItsCell) {
  // Key 2 ends at its end string here, so that its value can hold CR LF.
  WriteRule({{"START", "x"}, {"KEY1", "<"}, {"KEY1_", ">"}, {"KEY2", "["}, {"KEY2_", "]"}});
  MakeView();
  view->OpenAndRun(
      WriteFile("breaks.log", "<1>[ab\r\ncd]<2>[ab  cd]<3>[" + std::string(90, 'W') + "]"));
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  view->setColumnWidth(2, 120);
  const QImage image = Grab();
  // CR LF is drawn on the one line, exactly as two spaces would be.
  const QRect withBreak = CellRect(0, 2);
  const QRect withSpaces = CellRect(1, 2);
  EXPECT_EQ(image.copy(withBreak), image.copy(withSpaces));
  // The long text is cut short inside its column: nothing is drawn beyond the last column.
  const QRect longCell = CellRect(2, 2);
  EXPECT_GT(PixelsOtherThan(image, longCell, base()), 0);
  const QRect beyond(longCell.right() + 1, longCell.top(), image.width() - longCell.right() - 1,
                     longCell.height());
  EXPECT_EQ(PixelsOtherThan(image, beyond, base()), 0);
}

}  // namespace
}  // namespace skerrivel::testing
