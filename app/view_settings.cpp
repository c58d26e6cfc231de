// Reading and writing how the list is shown.
#include "app/view_settings.h"

#include <QSettings>

namespace skerrivel {
namespace {

const QString kGroup = QStringLiteral("View");
const QString kCountBars = QStringLiteral("countBars");

}  // namespace

bool LoadCountBars(QSettings& settings) {
  settings.beginGroup(kGroup);
  const int on = settings.value(kCountBars, 1).toInt();
  settings.endGroup();
  return on != 0;
}

void StoreCountBars(QSettings& settings, bool on) {
  settings.beginGroup(kGroup);
  settings.setValue(kCountBars, on ? 1 : 0);
  settings.endGroup();
}

}  // namespace skerrivel
