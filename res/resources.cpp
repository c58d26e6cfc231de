// Registration of the compiled-in pictures and the hand cursor built from one of them.
#include "res/resources.h"

#include <QPixmap>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitSkerrivelResourceFile() {
  Q_INIT_RESOURCE(skerrivel);
}

namespace skerrivel {

void InitResources() {
  static const bool registered = (InitSkerrivelResourceFile(), true);
  (void)registered;
}

QCursor HandCursor() {
  InitResources();
  constexpr int kHotSpotX = 12;
  constexpr int kHotSpotY = 1;
  return QCursor(QIcon(kHandCursorPath).pixmap(32, 32), kHotSpotX, kHotSpotY);
}

}  // namespace skerrivel
