// Row painting of the result list.
#include "view/row_delegate.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <algorithm>
#include <string>

#include "view/report_list_view.h"
#include "view/result_model.h"

namespace skerrivel {
namespace {

constexpr int kTextLeftInset = 4;
// Between the count and its share; the bar's margins inside its cell.
const QString kShareGap = QStringLiteral("  ");
constexpr int kBarSideInset = 1;
constexpr int kBarTopInset = 2;
constexpr int kTextTopInset = 1;
constexpr int kRowPadding = 3;
// The frame starts at this x of the list's visible area, whatever the horizontal scroll.
constexpr int kFrameLeft = 1;

// Right edge (exclusive) of the row: the end of its last column.
int RowEnd(const QStyleOptionViewItem& option) {
  const auto* list = qobject_cast<const ReportListView*>(option.widget);
  if (list == nullptr)
    return option.rect.x() + option.rect.width();
  const QHeaderView* header = list->header();
  int end = option.rect.x() + option.rect.width();
  for (int section = 0; section < header->count(); ++section) {
    if (!header->isSectionHidden(section)) {
      end = std::max(end, header->sectionViewportPosition(section) + header->sectionSize(section));
    }
  }
  return end;
}

}  // namespace

int WidestDigitAdvance(const QFontMetrics& metrics) {
  int widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
  return widest;
}

bool DigitsFit(const QString& text, int widestDigit, int width) {
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  }
  return (text.size() + 1) * qsizetype{widestDigit} <= width;
}

int NumberColumnWidth(std::uint64_t rows, const QFontMetrics& metrics, int minimum) {
  const int widestDigit = WidestDigitAdvance(metrics);
  const auto digits = static_cast<int>(std::to_string(std::max<std::uint64_t>(rows, 1)).size());
  return std::max(minimum, digits * widestDigit + 2 * kTextLeftInset);
}

QString ShareText(double share) {
  return QString::number(std::clamp(share, 0.0, 1.0) * 100.0, 'f', 1) + QLatin1Char('%');
}

int CountWithShareWidth(std::uint64_t largest, const QFontMetrics& metrics) {
  const auto digits = static_cast<int>(std::to_string(std::max<std::uint64_t>(largest, 1)).size());
  return 2 * kTextLeftInset + digits * WidestDigitAdvance(metrics) +
         metrics.horizontalAdvance(kShareGap + ShareText(1.0));
}

QString SingleLineText(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  const QRect cell = option.rect;
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const bool lastColumn = index.column() == index.model()->columnCount(index.parent()) - 1;
  // The first column's text may run on under the next cells, which cover it unless the row is
  // selected; so it is laid out over the whole row.
  const int textEnd = index.column() == 0 ? RowEnd(option) : cell.x() + cell.width();

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  if (!selected) {
    painter->fillRect(cell, option.palette.color(QPalette::Base));
  } else if (lastColumn) {
    const int right = cell.x() + cell.width();
    const int bottom = cell.y() + cell.height();
    const QPoint corners[] = {{kFrameLeft, cell.y()},
                              {right - 2, cell.y()},
                              {right - 2, bottom - 2},
                              {kFrameLeft, bottom - 2},
                              {kFrameLeft, cell.y()}};
    painter->setPen(QPen(kSelectedFrameColor, 1));
    painter->drawPolyline(corners, 5);
  }

  // A grouped count's bar lies under its text, in a selected row as in any other.
  const QVariant ofLargest = countBars_ ? index.data(kCountOfLargestRole) : QVariant();
  if (ofLargest.isValid())
    PaintBar(painter, cell, ofLargest.toDouble());

  const QRect textArea(cell.x() + kTextLeftInset, cell.y() + kTextTopInset,
                       textEnd - cell.x() - kTextLeftInset, cell.height() - kTextTopInset);
  if (textArea.width() > 0) {
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString text = SingleLineText(index.data(Qt::DisplayRole).toString());
    MeasureDigits(option.font, option.fontMetrics);
    // Eliding lays the text out once more only to measure it; a count, repainted at every batch
    // while following, mostly fits its column with room to spare.
    const bool fits = DigitsFit(text, widestDigit_, textArea.width());
    const QString shown =
        fits ? text : option.fontMetrics.elidedText(text, Qt::ElideRight, textArea.width());
    // Drawn from its baseline: a single line already cut to fit needs no laying out in a box,
    // which each repaint of a list whose counts change while following would do for every cell.
    painter->drawText(QPointF(textArea.x(), textArea.y() + option.fontMetrics.ascent()), shown);
    if (ofLargest.isValid() && fits)
      PaintShare(painter, option, textArea, text, index.data(kCountShareRole).toDouble());
  }
  painter->restore();
}

void RowDelegate::PaintBar(QPainter* painter, const QRect& cell, double ofLargest) const {
  const int room = cell.width() - 2 * kBarSideInset;
  const double fraction = std::clamp(ofLargest, 0.0, 1.0);
  // A count of one among millions still shows.
  const int width = fraction > 0 ? std::max(1, static_cast<int>(room * fraction + 0.5)) : 0;
  if (room <= 0 || width <= 0)
    return;
  painter->fillRect(QRect(cell.x() + kBarSideInset, cell.y() + kBarTopInset, std::min(width, room),
                          cell.height() - 2 * kBarTopInset),
                    kCountBarColor);
}

void RowDelegate::PaintShare(QPainter* painter, const QStyleOptionViewItem& option,
                             const QRect& textArea, const QString& count, double share) const {
  // The count is all digits: its width is theirs, with no laying out.
  int countWidth = 0;
  for (const QChar digit : count)
    countWidth += digitAdvance_[digit.unicode() - '0'];
  const QString shareText = kShareGap + ShareText(share);
  const int x = textArea.x() + countWidth;
  // Shown whole or not at all.
  if (x + option.fontMetrics.horizontalAdvance(shareText) > textArea.x() + textArea.width())
    return;
  painter->setPen(option.palette.color(QPalette::PlaceholderText));
  painter->drawText(QPointF(x, textArea.y() + option.fontMetrics.ascent()), shareText);
}

void RowDelegate::MeasureDigits(const QFont& font, const QFontMetrics& metrics) const {
  // The same font measures differently on a screen of another resolution.
  if (widestDigit_ < 0 || font != digitFont_ || metrics.fontDpi() != digitFontDpi_) {
    digitFont_ = font;
    digitFontDpi_ = metrics.fontDpi();
    widestDigit_ = WidestDigitAdvance(metrics);
    for (int digit = 0; digit < 10; ++digit)
      digitAdvance_[digit] = metrics.horizontalAdvance(QLatin1Char(static_cast<char>('0' + digit)));
  }
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = SingleLineText(index.data(Qt::DisplayRole).toString());
  return {option.fontMetrics.horizontalAdvance(text) + 2 * kTextLeftInset,
          option.fontMetrics.height() + kRowPadding};
}

}  // namespace skerrivel
