// Paints the result list's rows: window-colour cells, one line of text per cell, and a red frame
// instead of a highlight around each selected row.
#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <cstdint>

namespace skerrivel {

inline const QColor kSelectedFrameColor(254, 0, 0);

// Called by the list on the user-interface thread for each cell of each row it paints, left to
// right. Keeps only the widest digit of the font (and resolution) it last painted in.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int WidestDigit(const QFont& font, const QFontMetrics& metrics) const;

  mutable QFont digitFont_;
  mutable qreal digitFontDpi_ = 0;
  mutable int widestDigit_ = -1;
};

// The width the "No" column needs so that the number of the last of rows shows whole, never less
// than minimum: the widest digit for every digit of the count, with the text's inset on each side.
int NumberColumnWidth(std::uint64_t rows, const QFontMetrics& metrics, int minimum);

// The advance of the font's widest digit.
int WidestDigitAdvance(const QFontMetrics& metrics);

// Whether text, all digits, certainly fits in width without being laid out to measure it: each
// digit as wide as the widest, and one more to spare for kerning. false says nothing: the text may
// still fit.
bool DigitsFit(const QString& text, int widestDigit, int width);

// The cell text as it is drawn: line breaks shown as spaces so that they never start a new line.
QString SingleLineText(QString text);

}  // namespace skerrivel
