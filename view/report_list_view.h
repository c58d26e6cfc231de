// A report-style list of fixed-height rows under a column header whose cost does not grow with
// the number of rows: nothing is kept or laid out per row, so ten million rows switch, sort and
// scroll as fast as ten.
#pragma once

#include <QAbstractItemView>

#include <optional>

class QHeaderView;

namespace skerrivel {

// User-interface thread only. Rows are whole: a click, a key or a rubber band selects rows. The
// vertical scroll bar counts rows, the horizontal one pixels.
class ReportListView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit ReportListView(QWidget* parent = nullptr);
  ~ReportListView() override;

  void setModel(QAbstractItemModel* model) override;
  QHeaderView* header() const { return header_; }
  int columnWidth(int column) const;
  void setColumnWidth(int column, int width);
  // The height of every row, from the font.
  int rowHeight() const;
  // The row shown at the top of the viewport.
  int topRow() const;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  // Typing does not search: a match over millions of rows would hold the window.
  void keyboardSearch(const QString&) override {}
  void reset() override;

 protected:
  // Paints one row; options.rect spans the whole row in viewport coordinates. Only what lies in
  // dirty is shown: the painter is clipped to it.
  virtual void drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                       const QModelIndex& index, const QRegion& dirty) const = 0;

  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int RowCount() const;
  // Rows that fit whole in the viewport (at least 1).
  int RowsPerPage() const;
  // Rows touching the viewport's height from the top row.
  int VisibleRows() const;
  // The viewport y of a row's top, clamped far outside when it is not near the top row.
  int RowTop(int row) const;
  // The row at viewport y, which may lie outside the rows.
  qint64 RowAt(int y) const;

  QHeaderView* header_;
  // While set, what rowHeight returns: every row is alike, and working it out builds a whole item
  // option.
  std::optional<int> heldRowHeight_;
};

}  // namespace skerrivel
