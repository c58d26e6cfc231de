// The main window's placement in the per-user settings store, group Window.
#pragma once

#include <QRect>
#include <optional>

class QSettings;
class QWidget;

namespace skerrivel {

// Show states in the codes the store keeps.
enum class ShowState : int { kNormal = 1, kMinimised = 2, kMaximised = 3 };

struct WindowPlacement {
  // The window's rectangle in its normal (restored) state, also while it is maximised.
  QRect normal;
  ShowState show = ShowState::kNormal;
};

WindowPlacement PlacementOf(const QWidget& window);
// Writes left, top, right, bottom and show; failures are not looked at.
void StorePlacement(QSettings& settings, const WindowPlacement& placement);
// The stored rectangle; nullopt when it is empty (right <= left or bottom <= top), which is also
// what nothing stored gives. show is never read back: the window opens normal.
std::optional<QRect> LoadPlacement(QSettings& settings);
// Where the window opens when nothing is stored: two thirds of the screen's available area in
// each direction, centred in it.
QRect FirstStartPlacement(const QRect& available);

}  // namespace skerrivel
