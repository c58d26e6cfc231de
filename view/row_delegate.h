// Paints the result list's rows: window-colour cells, one line of text per cell, and a red frame
// instead of a highlight around each selected row.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <cstdint>

namespace skerrivel {

inline const QColor kSelectedFrameColor(254, 0, 0);

// Stateless; called by the list on the user-interface thread for each cell of each row it paints,
// left to right.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The width the "No" column needs so that the number of the last of rows shows whole, never less
// than minimum: the widest digit for every digit of the count, with the text's inset on each side.
int NumberColumnWidth(std::uint64_t rows, const QFontMetrics& metrics, int minimum);

// The cell text as it is drawn: line breaks shown as spaces so that they never start a new line.
QString SingleLineText(QString text);

}  // namespace skerrivel
