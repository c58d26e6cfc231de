// Refusals of the dialogs: a warning box captioned with the program's name, divertible in tests.
#pragma once

#include <functional>

class QString;
class QWidget;

namespace skerrivel {

using WarningHandler = std::function<void(QWidget* parent, const QString& message)>;

// Shows a modal warning box with one OK button over parent (or wherever the handler sends it).
void ShowWarning(QWidget* parent, const QString& message);

// Replaces where warnings go; an empty handler restores the warning box. Returns the previous
// handler. Tests use it so that no modal box blocks them.
WarningHandler SetWarningHandler(WarningHandler handler);

}  // namespace skerrivel
