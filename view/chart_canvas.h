// The chart itself, painted by the program: the records per bucket over time, stacked by the
// largest groups, or the largest groups as horizontal bars; a tooltip names what the pointer is
// on.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "view/chart_picture.h"

namespace skerrivel {

enum class ChartView { kOverTime, kLargest };

// User-interface thread only.
class ChartCanvas : public QWidget {
 public:
  explicit ChartCanvas(QWidget* parent = nullptr);

  void SetPicture(std::shared_ptr<const ChartPicture> picture);
  void SetView(ChartView view);
  ChartView view() const { return view_; }
  const std::shared_ptr<const ChartPicture>& picture() const { return picture_; }
  // What there is to draw in the view shown; empty when nothing, else a sentence why not.
  QString Missing() const;

  // Paints the chart into area as it shows on the screen: for the screen, PNG and SVG alike.
  void Paint(QPainter& painter, const QRect& area) const;
  // What the tooltip says at a point of the area last painted on the screen; empty off the bars.
  QString TipAt(const QPoint& point) const;

  QSize sizeHint() const override { return {520, 320}; }
  QSize minimumSizeHint() const override { return {240, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Where the bars were last painted, for the tooltips.
  struct Layout {
    QRect plot;
    double bucketWidth = 0;
    std::vector<QRect> rows;  // the largest groups' bars, then the rest's
  };
  void PaintInto(QPainter& painter, const QRect& area, Layout& layout) const;
  void PaintOverTime(QPainter& painter, const QRect& area, Layout& layout) const;
  void PaintLargest(QPainter& painter, const QRect& area, Layout& layout) const;
  void PaintMessage(QPainter& painter, const QRect& area, const QString& text) const;
  // A layer's or a group's name as the list shows values.
  QString LayerName(std::size_t layer) const;
  QString GroupLabel(const std::vector<std::string>& cells) const;

  std::shared_ptr<const ChartPicture> picture_;
  ChartView view_ = ChartView::kOverTime;
  mutable Layout shown_;
};

// The fill of a layer of the chart over time, bottom up, the rest's last; of the largest groups'
// bars, the first.
QColor LayerColor(std::size_t layer, bool rest);

}  // namespace skerrivel
