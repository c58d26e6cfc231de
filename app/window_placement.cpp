// Reading and writing the main window's placement.
#include "app/window_placement.h"

#include <QSettings>
#include <QWidget>
#include <limits>

namespace skerrivel {
namespace {

// Turns a window's restored rectangle and show state into five integers in one settings group, and
// four of them back into a rectangle. Right and bottom are stored as exclusive edges, so loading
// gets the size by plain subtraction.
const QString kGroup = QStringLiteral("Window");
const QString kLeft = QStringLiteral("left");
const QString kTop = QStringLiteral("top");
const QString kRight = QStringLiteral("right");
const QString kBottom = QStringLiteral("bottom");
const QString kShow = QStringLiteral("show");

}  // namespace

WindowPlacement PlacementOf(const QWidget& window) {
  WindowPlacement placement;
  placement.normal = window.normalGeometry();
  // Minimised is tested first, so a window that is both minimised and maximised counts as
  // minimised.
  if (window.isMinimized())
    placement.show = ShowState::kMinimised;
  else if (window.isMaximized())
    placement.show = ShowState::kMaximised;
  return placement;
}

void StorePlacement(QSettings& settings, const WindowPlacement& placement) {
  const QRect& r = placement.normal;
  settings.beginGroup(kGroup);
  settings.setValue(kLeft, r.x());
  settings.setValue(kTop, r.y());
  // Not QRect::right(), which is one less: x 100 with width 800 stores 900, where right() gives
  // 899.
  settings.setValue(kRight, r.x() + r.width());
  settings.setValue(kBottom, r.y() + r.height());
  settings.setValue(kShow, static_cast<int>(placement.show));
  settings.endGroup();
  settings.sync();
}

std::optional<QRect> LoadPlacement(QSettings& settings) {
  settings.beginGroup(kGroup);
  const int left = settings.value(kLeft, 0).toInt();
  const int top = settings.value(kTop, 0).toInt();
  const int right = settings.value(kRight, 0).toInt();
  const int bottom = settings.value(kBottom, 0).toInt();
  settings.endGroup();
  // Widened before subtracting, as edges of -2000000000 and 2000000000 are 4000000000 apart, too
  // much for an int.
  const qint64 width = qint64{right} - left;
  const qint64 height = qint64{bottom} - top;
  // A hand-edited store could name a size that no int holds: such a rectangle is ignored too.
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
      height > std::numeric_limits<int>::max())
    return std::nullopt;
  return QRect(left, top, static_cast<int>(width), static_cast<int>(height));
}

QRect FirstStartPlacement(const QRect& available) {
  // Multiplied before dividing, as 2 / 3 alone is 0 in integers; 1920 by 1040 gives 1280 by 693.
  const QSize size(available.width() * 2 / 3, available.height() * 2 / 3);
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(available.center());
  return placed;
}

}  // namespace skerrivel
