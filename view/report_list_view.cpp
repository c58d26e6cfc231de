// The report list: a column header over rows that are painted, hit and scrolled by arithmetic.
#include "view/report_list_view.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace skerrivel {
namespace {

// Pixels moved by one press of the left or right key and by one step of the horizontal scroll bar.
constexpr int kHorizontalStep = 20;
// Far enough outside any viewport that a rectangle there is never drawn.
constexpr qint64 kFarOutside = 1 << 24;

}  // namespace

ReportListView::ReportListView(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
  header_->setSectionsClickable(true);
  header_->setHighlightSections(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Makes the vertical bar's value a row number, which topRow() returns as it is. The horizontal
  // bar counts pixels, in the header's own measure.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A changed column width or count changes the header's length, and with it the horizontal range,
  // so the geometry is worked out again before the repaint.
  const auto relayout = [this] {
    updateGeometries();
    viewport()->update();
  };
  connect(header_, &QHeaderView::sectionResized, this, relayout);
  connect(header_, &QHeaderView::sectionCountChanged, this, relayout);
  connect(header_, &QHeaderView::geometriesChanged, this, relayout);
}

ReportListView::~ReportListView() {
  // The header outlives this part of the view while the widget is taken apart; what it reports
  // then must not reach a view that is no longer whole.
  header_->disconnect(this);
}

// The header must have the same model as the view, because the view asks it for each column's
// position and width.
void ReportListView::setModel(QAbstractItemModel* model) {
  QAbstractItemView::setModel(model);
  header_->setModel(model);
}

int ReportListView::columnWidth(int column) const {
  return header_->sectionSize(column);
}

void ReportListView::setColumnWidth(int column, int width) {
  header_->resizeSection(column, width);
}

// All rows share one height, the delegate's hint for an empty index. It is at least 1 because
// RowsPerPage, VisibleRows and RowAt divide by it.
int ReportListView::rowHeight() const {
  if (heldRowHeight_)
    return *heldRowHeight_;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return std::max(1, itemDelegate()->sizeHint(option, QModelIndex()).height());
}

int ReportListView::topRow() const {
  return verticalScrollBar()->value();
}

int ReportListView::RowCount() const {
  return model() == nullptr ? 0 : model()->rowCount(rootIndex());
}

// Counts whole rows only: a viewport of 100 pixels with rows of 30 gives 3. At least 1, so that
// paging still moves in a very low window.
int ReportListView::RowsPerPage() const {
  return std::max(1, viewport()->height() / rowHeight());
}

// Rounds up to take in the row cut off at the bottom edge: 100 pixels with rows of 30 give 4.
int ReportListView::VisibleRows() const {
  const int height = rowHeight();
  return (viewport()->height() + height - 1) / height;
}

// Worked out in 64 bits, because row times height can pass the range of int. Row 200,000,000 at 20
// pixels would lie at 4,000,000,000 and is held at 16,777,216, still far below any viewport.
int ReportListView::RowTop(int row) const {
  const qint64 top = (qint64{row} - topRow()) * rowHeight();
  return static_cast<int>(std::clamp(top, -kFarOutside, kFarOutside));
}

// With rows of 20 pixels and row 10 on top, y = 45 gives row 12 and y = -1 gives row 9, where
// plain division would give 10. The result can lie before the first row or past the last, so
// callers must check it.
qint64 ReportListView::RowAt(int y) const {
  const int height = rowHeight();
  // Rounded down, above the viewport too.
  const int rowsDown = y >= 0 ? y / height : -((-y + height - 1) / height);
  return qint64{topRow()} + rowsDown;
}

QRect ReportListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model())
    return {};
  return {header_->sectionViewportPosition(index.column()), RowTop(index.row()),
          header_->sectionSize(index.column()), rowHeight()};
}

void ReportListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
  // The area to repaint is the union of every changed cell's rectangle, each asking for the row
  // height: a column of counts changing while a log is followed asks once a cell at every batch.
  heldRowHeight_ = rowHeight();
  // The base class asks visualRect for the changed cells, and each call finds the held height in
  // rowHeight().
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
  // Must be dropped again, or a later change of font or delegate would not reach the row height.
  heldRowHeight_.reset();
}

void ReportListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model())
    return;
  const int row = index.row();
  const int perPage = RowsPerPage();
  QScrollBar* rows = verticalScrollBar();
  switch (hint) {
    case EnsureVisible:
      // Moves no further than needed. With 10 rows a page and row 0 on top, row 10 sets the bar to
      // 1, which shows rows 1 to 10. The bar itself limits values outside its range.
      if (row < topRow())
        rows->setValue(row);
      else if (row >= topRow() + perPage)
        rows->setValue(row - perPage + 1);
      break;
    case PositionAtTop:
      rows->setValue(row);
      break;
    case PositionAtBottom:
      rows->setValue(row - perPage + 1);
      break;
    case PositionAtCenter:
      rows->setValue(row - perPage / 2);
      break;
  }
  // Sideways only when the cell is out of sight altogether: rows are selected whole, and moving
  // up and down should not throw the view back to the first column.
  const int left = header_->sectionPosition(index.column());
  const int right = left + header_->sectionSize(index.column());
  QScrollBar* pixels = horizontalScrollBar();
  // Compares in the header's own coordinates, which the bar's value shares. A cell that is partly
  // visible does not move the view.
  if (right <= pixels->value() || left >= pixels->value() + viewport()->width())
    pixels->setValue(left);
}

// The row is tested as a 64-bit number before it is narrowed, and the header gives -1 beside its
// last column, so a point outside the table yields an invalid index.
QModelIndex ReportListView::indexAt(const QPoint& point) const {
  const qint64 row = RowAt(point.y());
  const int column = header_->logicalIndexAt(point.x());
  if (row < 0 || row >= RowCount() || column < 0)
    return {};
  return model()->index(static_cast<int>(row), column, rootIndex());
}

void ReportListView::reset() {
  QAbstractItemView::reset();
  // A new table is shown from its top.
  verticalScrollBar()->setValue(0);
  // Sets the scroll ranges anew, as the new table may have another number of rows.
  updateGeometries();
}

// Only works out the index to go to; making it current is left to the base class. Without a
// current index, counting starts at the top row shown.
QModelIndex ReportListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0)
    return {};
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : topRow();
  const int column = current.isValid() ? current.column() : 0;
  qint64 target = row;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      target = row - 1;
      break;
    case MoveDown:
    case MoveNext:
      // With no current row, the first press lands on the top row shown instead of skipping it.
      target = current.isValid() ? row + 1 : row;
      break;
    case MovePageUp:
      target = qint64{row} - RowsPerPage();
      break;
    case MovePageDown:
      target = qint64{row} + RowsPerPage();
      break;
    case MoveHome:
      target = 0;
      break;
    case MoveEnd:
      target = count - 1;
      break;
    case MoveLeft:
    case MoveRight: {
      // These keys scroll sideways and leave target at the row it started from, so the cursor
      // stays on its row.
      QScrollBar* pixels = horizontalScrollBar();
      pixels->setValue(pixels->value() + (action == MoveLeft ? -1 : 1) * kHorizontalStep);
      break;
    }
  }
  // Up on row 0 stays there, and a page down near the end stops at the last row. The count is
  // above 0 here, so the limits are in order.
  target = std::clamp<qint64>(target, 0, count - 1);
  return model()->index(static_cast<int>(target), column, rootIndex());
}

int ReportListView::horizontalOffset() const {
  return horizontalScrollBar()->value();
}

// Capped because a long table's height in pixels can exceed what int holds.
int ReportListView::verticalOffset() const {
  const qint64 offset = qint64{topRow()} * rowHeight();
  return static_cast<int>(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

// Uses only the vertical extent of the rectangle and selects whole rows, whichever columns it
// covers.
void ReportListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
  const int count = RowCount();
  const int columns = model() == nullptr ? 0 : model()->columnCount(rootIndex());
  if (count == 0 || columns == 0 || selectionModel() == nullptr)
    return;
  // A drag upwards or to the left gives a rectangle with negative size; normalized() puts its top
  // above its bottom.
  const QRect area = rect.normalized();
  const qint64 first = RowAt(area.top());
  const qint64 last = RowAt(area.bottom());
  if (last < 0 || first >= count)
    return;
  // A drag may begin above the first row or end below the last one, so both ends are cut to rows
  // that exist.
  const int from = static_cast<int>(std::max<qint64>(first, 0));
  const int to = static_cast<int>(std::min<qint64>(last, count - 1));
  const QItemSelection rows(model()->index(from, 0, rootIndex()),
                            model()->index(to, columns - 1, rootIndex()));
  selectionModel()->select(rows, flags);
}

QRegion ReportListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int height = rowHeight();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid())
      continue;
    // Each range is cut to one row beyond the viewport. At 20 pixels a row and a height of 400, it
    // runs from -20 to 420 at most, however many rows are selected. A range wholly out of sight
    // ends up with bottom not below top and is skipped.
    const int top = std::max(RowTop(range.top()), -height);
    const int bottom = std::min(RowTop(range.bottom()) + height, viewport()->height() + height);
    if (bottom > top)
      region += QRect(0, top, viewport()->width(), bottom - top);
  }
  return region;
}

void ReportListView::updateGeometries() {
  const int headerHeight = header_->isHidden() ? 0 : header_->sizeHint().height();
  // The margin makes room for the header and moves the viewport, so it must be set before the
  // viewport's geometry is read.
  setViewportMargins(0, headerHeight, 0, 0);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

  const int perPage = RowsPerPage();
  QScrollBar* rows = verticalScrollBar();
  rows->setSingleStep(1);
  rows->setPageStep(perPage);
  // The last value puts the final page at the bottom: 100 rows with 10 a page give 0 to 90. A
  // table that fits gives 0 to 0.
  rows->setRange(0, std::max(0, RowCount() - perPage));

  QScrollBar* pixels = horizontalScrollBar();
  pixels->setSingleStep(kHorizontalStep);
  pixels->setPageStep(std::max(1, area.width()));
  pixels->setRange(0, std::max(0, header_->length() - area.width()));
  // The new range may have lowered the bar's value, and the header has to follow it.
  header_->setOffset(pixels->value());
  QAbstractItemView::updateGeometries();
}

// Rows are painted from topRow(), so scrolling needs only a repaint. The header is separate and
// must be shifted when the move is sideways.
void ReportListView::scrollContentsBy(int dx, int) {
  if (dx != 0)
    header_->setOffset(horizontalScrollBar()->value());
  viewport()->update();
}

void ReportListView::paintEvent(QPaintEvent* event) {
  if (model() == nullptr)
    return;
  QPainter painter(viewport());
  QStyleOptionViewItem options;
  initViewItemOption(&options);
  const int height = rowHeight();
  const int count = RowCount();
  const int top = topRow();
  const int shown = VisibleRows();
  // Only the rows the repainted area reaches: a cell that changes alone repaints its row.
  const QRect dirty = event->rect();
  // Counted from the top of the viewport, not of the table: an area from y = 45 to 79 with rows of
  // 20 reaches rows 2 and 3.
  const int first = std::max(0, dirty.top() / height);
  const int last = std::min(shown - 1, dirty.bottom() / height);
  for (int i = first; i <= last && top + i < count; ++i) {
    // The row is as wide as all columns together and starts left of the viewport by the scrolled
    // distance, which keeps its cells under their headings.
    options.rect = QRect(-horizontalOffset(), i * height, header_->length(), height);
    drawRow(&painter, options, model()->index(top + i, 0, rootIndex()), event->region());
  }
}

}  // namespace skerrivel
