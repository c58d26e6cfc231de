// Painting the chart with QPainter: axes, stacked bars, legend, and the largest groups' bars.
#include "view/chart_canvas.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "view/chart_axis.h"

namespace skerrivel {
namespace {

const QString kRestName = QStringLiteral("その他");
const QString kEmptyName = QStringLiteral("（空）");
const QString kTotalName = QStringLiteral("計");
const QString kNoRowsText = QStringLiteral("一覧に行がありません");
const QString kNoTimeText = QStringLiteral("時刻の列がありません");
const QString kNoTimesText = QStringLiteral("時刻の値がありません");
// Missing() puts the number of buckets spanned in place of %1.
const QString kTooManyText = QStringLiteral("区間が多すぎます (%1)。大きな単位を選んでください");
const QString kNotGroupedText = QStringLiteral("グループ化していません");

constexpr int kMargin = 8;
constexpr int kTickLength = 4;
constexpr int kSwatch = 10;
const QColor kAxisColor(96, 96, 96);
const QColor kGridColor(226, 226, 226);
const QColor kColors[] = {QColor(78, 121, 167), QColor(242, 142, 43), QColor(89, 161, 79),
                          QColor(225, 87, 89), QColor(176, 122, 161)};
const QColor kRestColor(170, 170, 170);

// Used both to measure and to draw counts, so the room set aside matches the text with the system
// locale's digit grouping.
QString Number(std::uint64_t n) {
  return QLocale::system().toString(static_cast<qulonglong>(n));
}

// Floor modulo: labelled buckets line up before 1970 too.
bool Labelled(std::int64_t bucket, std::int64_t step) {
  // The remainder takes the sign of the dividend: with step 3, bucket -5 gives -2, which becomes 1
  // and gets no label, while -6 gives 0 and gets one.
  const std::int64_t r = bucket % step;
  return (r < 0 ? r + step : r) == 0;
}

}  // namespace

QColor LayerColor(std::size_t layer, bool rest) {
  if (rest)
    return kRestColor;
  // Colours repeat after the fifth layer, so layer 5 looks like layer 0. The rest layer has its
  // own grey and never takes part in this.
  return kColors[layer % std::size(kColors)];
}

ChartCanvas::ChartCanvas(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the widget before painting, so PaintInto has to fill the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void ChartCanvas::SetPicture(std::shared_ptr<const ChartPicture> picture) {
  // The canvas shares ownership of a picture it cannot change. A null pointer is allowed and shows
  // the no-rows message.
  picture_ = std::move(picture);
  update();
}

void ChartCanvas::SetView(ChartView view) {
  view_ = view;
  update();
}

// Returns the message to show instead of a chart, or an empty string when the chart can be drawn.
// The painters and TipAt dereference picture_ and its series without checks of their own, so an
// empty result must guarantee that these are there for the current view.
QString ChartCanvas::Missing() const {
  if (!picture_ || !picture_->hasRows)
    return kNoRowsText;
  // The largest groups need neither a time column nor a series, so this view is settled before the
  // time checks.
  if (view_ == ChartView::kLargest)
    return picture_->columns.grouping ? QString() : kNotGroupedText;
  if (!picture_->columns.time)
    return kNoTimeText;
  // Must come before the series check: no series with zero buckets means there were no times,
  // while no series with some buckets means there were too many.
  if (picture_->bucketsSpanned == 0)
    return kNoTimesText;
  if (!picture_->series)
    return kTooManyText.arg(Number(picture_->bucketsSpanned));
  return {};
}

QString ChartCanvas::LayerName(std::size_t layer) const {
  const TimeSeries& series = *picture_->series;
  // The rest layer, when there is one, is the last: with four layers it is layer 3.
  if (series.restLayer && layer + 1 == series.layers.size())
    return kRestName;
  const std::string& value = series.layers[layer];
  return value.empty() ? kEmptyName
                       : QString::fromStdString(picture_->labels.codePage.ToUtf8(value));
}

QString ChartCanvas::GroupLabel(const std::vector<std::string>& cells) const {
  QStringList shown;
  for (const std::string& cell : cells)
    shown << QString::fromStdString(picture_->labels.codePage.ToUtf8(cell));
  // The result is empty only for no cells or a single empty one. Two empty cells still give the
  // separator and are shown that way.
  const QString label = shown.join(QStringLiteral(" / "));
  return label.isEmpty() ? kEmptyName : label;
}

void ChartCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The tooltips go by the layout on the screen.
  shown_ = {};
  // The whole widget is laid out even when only a part needs repainting, so shown_ describes the
  // full chart. When a message is painted instead, it stays empty and offers no tooltips.
  PaintInto(painter, rect(), shown_);
}

void ChartCanvas::Paint(QPainter& painter, const QRect& area) const {
  // A throwaway layout: painting onto another device must not change shown_, which belongs to the
  // chart on the screen.
  Layout layout;
  PaintInto(painter, area, layout);
}

void ChartCanvas::PaintInto(QPainter& painter, const QRect& area, Layout& layout) const {
  painter.save();
  // The painter may come from a caller with a font of its own. Both chart painters measure with
  // the painter's font, so it is set before them, and save and restore give the caller its state
  // back.
  painter.setFont(font());
  painter.fillRect(area, palette().color(QPalette::Base));
  if (const QString missing = Missing(); !missing.isEmpty())
    PaintMessage(painter, area, missing);
  else if (view_ == ChartView::kOverTime)
    PaintOverTime(painter, area, layout);
  else
    PaintLargest(painter, area, layout);
  painter.restore();
}

void ChartCanvas::PaintMessage(QPainter& painter, const QRect& area, const QString& text) const {
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(area.adjusted(kMargin, kMargin, -kMargin, -kMargin),
                   Qt::AlignCenter | Qt::TextWordWrap, text);
}

void ChartCanvas::PaintOverTime(QPainter& painter, const QRect& area, Layout& layout) const {
  const TimeSeries& series = *picture_->series;
  const QFontMetrics metrics(painter.font());
  const int line = metrics.height();
  const std::size_t layers = series.layers.size();
  const bool legend = layers > 1;

  // Allows one count line per three text lines of height, but at least two. At height 300 with
  // 15-pixel text that is 6 lines, so a largest bucket of 37 gets step 10.
  const std::uint64_t step =
      CountStep(series.largestBucket, std::max(2, area.height() / (3 * line)));
  // The scale ends on a whole step: 37 with step 10 gives 40. It is at least one step, so yOf
  // never divides by zero.
  const std::uint64_t top =
      std::max<std::uint64_t>(step, (series.largestBucket + step - 1) / step * step);
  const int countWidth = metrics.horizontalAdvance(Number(top));
  // Keeps room for the count numbers at the left, two text lines for label and context below, and
  // the legend above when there are several layers.
  QRect plot =
      area.adjusted(kMargin + countWidth + kTickLength + 2, kMargin + (legend ? line + 4 : 0),
                    -kMargin, -(kMargin + 2 * line + kTickLength + 2));
  // Too small to draw in: only the background remains, and the layout is left unfilled.
  if (plot.width() < 10 || plot.height() < 10)
    return;
  layout.plot = plot;

  // Count lines and their numbers.
  painter.setPen(kGridColor);
  // QRect::bottom() is the last pixel row inside, so the baseline is one below it. With top 40 and
  // a plot 200 pixels high, count 10 lies 50 pixels above the baseline and count 40 on the plot's
  // first row.
  const auto yOf = [&](std::uint64_t count) {
    return plot.bottom() + 1 -
           static_cast<int>(
               std::lround(static_cast<double>(count) / static_cast<double>(top) * plot.height()));
  };
  // Starts at the first step, since the axis line drawn later marks zero; the numbers below do
  // include 0.
  for (std::uint64_t count = step; count <= top; count += step)
    painter.drawLine(plot.left(), yOf(count), plot.right(), yOf(count));
  painter.setPen(palette().color(QPalette::Text));
  for (std::uint64_t count = 0; count <= top; count += step) {
    const QRect label(area.left() + kMargin, yOf(count) - line / 2, countWidth, line);
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, Number(count));
  }

  // The bars: every bucket, empty ones drawn as nothing.
  const double width = static_cast<double>(plot.width()) / static_cast<double>(series.buckets);
  // Kept as a fraction for TipAt, which turns a mouse position back into a bucket with it.
  layout.bucketWidth = width;
  // Buckets 12 pixels wide get a gap of 2. Below 4 pixels there is none, as it would eat up the
  // bars.
  const double gap = width >= 4 ? std::max(1.0, width / 6) : 0;
  for (std::size_t bucket = 0; bucket < series.buckets; ++bucket) {
    const double left = plot.left() + width * static_cast<double>(bucket);
    // Both edges are rounded from the exact position, so errors do not add up along the axis. A
    // bucket 12 wide starting at 100 is drawn from 101 with width 10; very narrow ones still get
    // one pixel.
    const int x = static_cast<int>(std::floor(left + gap / 2));
    const int w = std::max(1, static_cast<int>(std::floor(left + width - gap / 2)) - x);
    std::uint64_t below = 0;
    for (std::size_t layer = 0; layer < layers; ++layer) {
      const std::uint64_t count = series.Count(bucket, layer);
      // Skipped because the minimum height of one pixel below would otherwise draw an empty layer.
      if (count == 0)
        continue;
      // Both edges come from running totals, so stacked layers meet exactly: counts 3 and 4 put
      // the second layer between yOf(3) and yOf(7).
      const int y0 = yOf(below);
      const int y1 = yOf(below + count);
      below += count;
      painter.fillRect(QRect(x, y1, w, std::max(1, y0 - y1)),
                       LayerColor(layer, series.restLayer && layer + 1 == layers));
    }
  }

  // The time axis: a label where the step falls, the date or year under it where it changes.
  painter.setPen(kAxisColor);
  painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
  const double labelWidth = metrics.horizontalAdvance(
      QString::fromStdString(BucketLabel(series.firstBucket, series.unit)));
  // Labels of one unit share a format, so the first one's width stands for the others; 12 more
  // pixels keep neighbours apart.
  const std::int64_t labelStep = LabelStep(series.unit, width, labelWidth + 12);
  QString lastContext;
  // Far enough left that the first context always passes the spacing test.
  int contextEnd = plot.left() - 1000;
  painter.setPen(palette().color(QPalette::Text));
  for (std::size_t bucket = 0; bucket < series.buckets; ++bucket) {
    const std::int64_t number = series.firstBucket + static_cast<std::int64_t>(bucket);
    // Tests the absolute bucket number, not the index, so labels stay on the same times wherever
    // the chart begins. With step 3 and first bucket 10, the first label is at 12, index 2.
    if (!Labelled(number, labelStep))
      continue;
    const int x = plot.left() + static_cast<int>(width * static_cast<double>(bucket));
    painter.setPen(kAxisColor);
    painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 1 + kTickLength);
    painter.setPen(palette().color(QPalette::Text));
    const int y = plot.bottom() + 2 + kTickLength;
    // The wide box centred on x spares measuring each label.
    painter.drawText(QRect(x - 200, y, 400, line), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(BucketLabel(number, series.unit)));
    const QString context = QString::fromStdString(BucketContext(number, series.unit));
    // This width also sets the right-hand limit below, where std::max keeps the upper bound from
    // falling under the lower one, as std::clamp requires.
    const int contextWidth = metrics.horizontalAdvance(context) + 2;
    // Centred under its label, but kept inside the chart.
    const int contextLeft = std::clamp(x - contextWidth / 2, area.left() + 2,
                                       std::max(area.left() + 2, area.right() - contextWidth));
    // A new context too close to the previous one is skipped without updating lastContext, so the
    // next labelled bucket tries again.
    if (context != lastContext && contextLeft > contextEnd + 8) {
      painter.drawText(QRect(contextLeft, y + line, contextWidth, line),
                       Qt::AlignLeft | Qt::AlignTop, context);
      lastContext = context;
      contextEnd = contextLeft + contextWidth;
    }
  }

  // The legend: the layers from the bottom up.
  if (legend) {
    int x = plot.left();
    for (std::size_t layer = 0; layer < layers; ++layer) {
      const QString name = LayerName(layer);
      painter.fillRect(QRect(x, area.top() + kMargin + (line - kSwatch) / 2, kSwatch, kSwatch),
                       LayerColor(layer, series.restLayer && layer + 1 == layers));
      // A little room to spare: eliding measures a shade wider than the advance.
      const int nameWidth = std::min(metrics.horizontalAdvance(name) + 4, 160);
      painter.drawText(QRect(x + kSwatch + 4, area.top() + kMargin, nameWidth, line),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(name, Qt::ElideRight, nameWidth));
      x += kSwatch + 4 + nameWidth + 12;
      // Entries that would start past the right edge are left out.
      if (x > area.right())
        break;
    }
  }
}

void ChartCanvas::PaintLargest(QPainter& painter, const QRect& area, Layout& layout) const {
  const LargestGroups& largest = picture_->largest;
  const QFontMetrics metrics(painter.font());
  // The groups beyond the largest share one extra bar, placed last. The labels below and TipAt
  // rely on that order.
  const std::size_t bars = largest.groups.size() + (largest.restGroups > 0 ? 1 : 0);
  if (bars == 0)
    return;
  // Starts from the rest's count, since the groups taken together may outweigh the largest single
  // one, and the longest bar must still fit.
  std::uint64_t most = largest.restCount;
  for (const LargeGroup& group : largest.groups)
    most = std::max(most, group.count);
  const QRect inner = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
  // With 300 pixels for 12 bars each row could take 25, but 15-pixel text caps it at 21. Many bars
  // shrink the rows to no less than 4.
  const int rowHeight =
      std::clamp(inner.height() / static_cast<int>(bars), 4, metrics.height() + 6);
  int labelWidth = 0;
  std::vector<QString> labels;
  for (const LargeGroup& group : largest.groups)
    labels.push_back(GroupLabel(group.cells));
  if (largest.restGroups > 0)
    labels.push_back(QStringLiteral("%1 (%2)").arg(kRestName, Number(largest.restGroups)));
  for (const QString& label : labels)
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
  // Labels take at most two fifths of the width, 200 of 500 pixels; longer ones are elided.
  labelWidth = std::min(labelWidth, inner.width() * 2 / 5);
  const int countWidth = metrics.horizontalAdvance(Number(most)) + 6;
  const int barLeft = inner.left() + labelWidth + 8;
  // Holds back room for the count, which is written to the right of even the longest bar.
  const int barRoom = std::max(1, inner.right() - countWidth - barLeft);
  layout.plot = inner;
  painter.setPen(palette().color(QPalette::Text));
  for (std::size_t i = 0; i < bars; ++i) {
    const bool rest = i == largest.groups.size();
    const std::uint64_t count = rest ? largest.restCount : largest.groups[i].count;
    const int y = inner.top() + static_cast<int>(i) * rowHeight;
    const QRect labelRect(inner.left(), y, labelWidth, rowHeight);
    painter.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(labels[i], Qt::ElideRight, labelWidth));
    // Proportional to the largest count: 50 of 200 in a room of 300 gives 75 pixels. One pixel is
    // the least, so a tiny group stays visible.
    const int barWidth =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(count) /
                                                 static_cast<double>(most) * barRoom)));
    const QRect bar(barLeft, y + 2, barWidth, std::max(1, rowHeight - 4));
    painter.fillRect(bar, LayerColor(0, rest));
    painter.drawText(QRect(bar.right() + 4, y, countWidth, rowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, Number(count));
    // Covers the full row, so the tooltip also appears over the label and the count. The position
    // in this list is the bar's index.
    layout.rows.push_back(QRect(inner.left(), y, inner.width(), rowHeight));
  }
}

QString ChartCanvas::TipAt(const QPoint& point) const {
  // Has to come first, as the code below reads the picture and its series unchecked.
  if (!Missing().isEmpty())
    return {};
  if (view_ == ChartView::kLargest) {
    const LargestGroups& largest = picture_->largest;
    for (std::size_t i = 0; i < shown_.rows.size(); ++i) {
      if (!shown_.rows[i].contains(point))
        continue;
      // The index just past the groups is the rest bar, for which groups[i] must not be read.
      const bool rest = i == largest.groups.size();
      const QString label =
          rest ? QStringLiteral("%1 (%2)").arg(kRestName, Number(largest.restGroups))
               : GroupLabel(largest.groups[i].cells);
      return QStringLiteral("%1: %2").arg(
          label, Number(rest ? largest.restCount : largest.groups[i].count));
    }
    return {};
  }
  const TimeSeries& series = *picture_->series;
  if (!shown_.plot.contains(point) || shown_.bucketWidth <= 0)
    return {};
  // The reverse of the bar placement: with the plot starting at 50 and buckets 12 wide, x 80 gives
  // 2.5 and so bucket 2. The plot contains the point, so the difference is not negative.
  const auto bucket =
      static_cast<std::size_t>((point.x() - shown_.plot.left()) / shown_.bucketWidth);
  if (bucket >= series.buckets)
    return {};
  QStringList lines;
  lines << QString::fromStdString(
      BucketText(series.firstBucket + static_cast<std::int64_t>(bucket), series.unit));
  // A single layer would only repeat the total, so layers are listed just when there are several,
  // and those with no rows are passed over.
  for (std::size_t layer = 0; layer < series.layers.size() && series.layers.size() > 1; ++layer) {
    if (const std::uint64_t count = series.Count(bucket, layer); count > 0)
      lines << QStringLiteral("%1: %2").arg(LayerName(layer), Number(count));
  }
  lines << QStringLiteral("%1: %2").arg(kTotalName, Number(series.BucketTotal(bucket)));
  return lines.join(QLatin1Char('\n'));
}

bool ChartCanvas::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = TipAt(help->pos());
    // Hides a tip left from an earlier position when there is nothing to tell at this one.
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    // Marks the event as handled, so QWidget does not go on to show a tooltip of its own.
    return true;
  }
  return QWidget::event(event);
}

}  // namespace skerrivel
