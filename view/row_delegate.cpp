// Row painting of the result list.
#include "view/row_delegate.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <string>

#include "view/report_list_view.h"

namespace skerrivel {
namespace {

constexpr int kTextLeftInset = 4;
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

  const QRect textArea(cell.x() + kTextLeftInset, cell.y() + kTextTopInset,
                       textEnd - cell.x() - kTextLeftInset, cell.height() - kTextTopInset);
  if (textArea.width() > 0) {
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString text = SingleLineText(index.data(Qt::DisplayRole).toString());
    // Eliding lays the text out once more only to measure it; a count, repainted at every batch
    // while following, mostly fits its column with room to spare.
    const QString shown =
        DigitsFit(text, WidestDigit(option.font, option.fontMetrics), textArea.width())
            ? text
            : option.fontMetrics.elidedText(text, Qt::ElideRight, textArea.width());
    // Drawn from its baseline: a single line already cut to fit needs no laying out in a box,
    // which each repaint of a list whose counts change while following would do for every cell.
    painter->drawText(QPointF(textArea.x(), textArea.y() + option.fontMetrics.ascent()), shown);
  }
  painter->restore();
}

int RowDelegate::WidestDigit(const QFont& font, const QFontMetrics& metrics) const {
  // The same font measures differently on a screen of another resolution.
  if (widestDigit_ < 0 || font != digitFont_ || metrics.fontDpi() != digitFontDpi_) {
    digitFont_ = font;
    digitFontDpi_ = metrics.fontDpi();
    widestDigit_ = WidestDigitAdvance(metrics);
  }
  return widestDigit_;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = SingleLineText(index.data(Qt::DisplayRole).toString());
  return {option.fontMetrics.horizontalAdvance(text) + 2 * kTextLeftInset,
          option.fontMetrics.height() + kRowPadding};
}

}  // namespace skerrivel
