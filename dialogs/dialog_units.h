// Sizes given in the dialog units of the original layouts, turned into pixels of a widget's font.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QWidget>

namespace skerrivel {

// A horizontal dialog unit is a quarter of the font's average letter width.
inline int DialogUnitsX(const QWidget& widget, int units) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const QFontMetrics metrics(widget.font());
  const int averageWidth = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
  return units * averageWidth / 4;
}

// A vertical dialog unit is an eighth of the font's height.
inline int DialogUnitsY(const QWidget& widget, int units) {
  return units * QFontMetrics(widget.font()).height() / 8;
}

}  // namespace skerrivel
