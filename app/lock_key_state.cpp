// The keyboard's lock state from the X11 keyboard extension. Kept apart because X11's headers
// define macros (KeyRelease, None, Bool) that clash with Qt's names.
#include <QGuiApplication>

#include "app/lock_indicators.h"

#ifdef SKERRIVEL_HAVE_XKB
#include <X11/XKBlib.h>
#endif

namespace skerrivel {
namespace {

#ifdef SKERRIVEL_HAVE_XKB
bool IndicatorOn(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  Bool on = False;
  if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
    return false;
  return on == True;
}
#endif

}  // namespace

std::optional<LockKeyState> QueryLockKeyState() {
#ifdef SKERRIVEL_HAVE_XKB
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr)
    return std::nullopt;
  return LockKeyState{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                      IndicatorOn(display, "Scroll Lock")};
#else
  return std::nullopt;
#endif
}

}  // namespace skerrivel
