// Paints the result list's rows: window-colour cells, one line of text per cell, and a red frame
// instead of a highlight around each selected row.
#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <cstdint>

namespace skerrivel {

inline const QColor kSelectedFrameColor(254, 0, 0);
// The bar in a count cell, behind its text.
inline const QColor kCountBarColor(186, 212, 244);

// Called by the list on the user-interface thread for each cell of each row it paints, left to
// right. Keeps only the digits' widths in the font (and resolution) it last painted in.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Whether count cells that have a bar (kCountOfLargestRole) show it, and their share beside the
  // count; on unless turned off.
  void SetCountBars(bool on) { countBars_ = on; }
  bool countBars() const { return countBars_; }

 private:
  // The digits' advances in the font, measured again when it changes.
  void MeasureDigits(const QFont& font, const QFontMetrics& metrics) const;
  // The bar behind a count cell's text, and where the share goes after it.
  void PaintBar(QPainter* painter, const QRect& cell, double ofLargest) const;
  void PaintShare(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textArea,
                  const QString& count, double share) const;

  bool countBars_ = true;
  mutable QFont digitFont_;
  mutable qreal digitFontDpi_ = 0;
  mutable int widestDigit_ = -1;
  mutable int digitAdvance_[10] = {};
};

// The share of all records as the count cell shows it: "12.4%".
QString ShareText(double share);

// The width a count cell needs for the count and its share beside it.
int CountWithShareWidth(std::uint64_t largest, const QFontMetrics& metrics);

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
