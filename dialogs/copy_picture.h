// The copy buttons' picture: two overlapping sheets of paper on light grey, 16 x 16 pixels.
#pragma once

#include <QPixmap>

namespace skerrivel {

QPixmap CopyPicture();

}  // namespace skerrivel
