// Draws the copy picture pixel by pixel, so it looks the same in every style and needs no file.
#include "dialogs/copy_picture.h"

#include <QPainter>

namespace skerrivel {
namespace {

constexpr int kSize = 16;
const QColor kBackground(192, 192, 192);
const QColor kNavy(0, 0, 128);
const QColor kTextLine(64, 64, 64);

// A white sheet with its outline and short lines of text, 2 pixels apart.
void DrawSheet(QPainter& painter, const QRect& sheet, const QColor& outline) {
  painter.fillRect(sheet, Qt::white);
  painter.setPen(outline);
  painter.drawRect(sheet.adjusted(0, 0, -1, -1));
  painter.setPen(kTextLine);
  const int left = sheet.left() + 2;
  for (int y = sheet.top() + 2, line = 0; y < sheet.bottom() - 1; y += 2, ++line) {
    const int right = sheet.right() - (line % 2 == 0 ? 2 : 3);
    painter.drawLine(left, y, right, y);
  }
}

}  // namespace

QPixmap CopyPicture() {
  QPixmap picture(kSize, kSize);
  picture.fill(kBackground);
  QPainter painter(&picture);
  DrawSheet(painter, QRect(1, 1, 9, 11), Qt::black);
  DrawSheet(painter, QRect(6, 4, 9, 11), kNavy);
  return picture;
}

}  // namespace skerrivel
