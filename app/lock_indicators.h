// The status bar's CAP, NUM and SCRL indicators, lit while the lock keys are on.
#pragma once

#include <QObject>
#include <optional>

class QLabel;
class QStatusBar;

namespace skerrivel {

struct LockKeyState {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;
};

// The keyboard's lock state as the window system reports it; nullopt where it does not (only the
// X11 keyboard extension is asked; Wayland and the offscreen platform give no answer).
std::optional<LockKeyState> QueryLockKeyState();

// Adds the three indicator panes to the bar and keeps them current: they are asked again after
// every lock key released in the program and whenever the program becomes active. Where the state
// cannot be known, the panes stay blank rather than guess.
class LockIndicators : public QObject {
 public:
  explicit LockIndicators(QStatusBar* statusBar);

  void Refresh();
  // For the panes' contents to be checked.
  void Show(const LockKeyState& state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* capsLock_;
  QLabel* numLock_;
  QLabel* scrollLock_;
};

}  // namespace skerrivel
