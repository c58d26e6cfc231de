// The warning box behind ShowWarning, and the handler that tests put in its place.
#include "dialogs/warning.h"

#include <QMessageBox>
#include <QString>
#include <utility>

namespace skerrivel {
namespace {

WarningHandler& CurrentHandler() {
  static WarningHandler handler;
  return handler;
}

}  // namespace

void ShowWarning(QWidget* parent, const QString& message) {
  if (const WarningHandler& handler = CurrentHandler()) {
    handler(parent, message);
    return;
  }
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Skerrivel"), message, QMessageBox::Ok,
                  parent);
  box.exec();
}

WarningHandler SetWarningHandler(WarningHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

}  // namespace skerrivel
