// The lock-key indicator panes of the status bar.
#include "app/lock_indicators.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

namespace skerrivel {
namespace {

// Keeps three labels in step with the keyboard by asking for the lock state again, not by counting
// key presses. The constructor adds the panes and then filters the whole application's events; a
// relevant one leads to Refresh, which queries the state and hands it to Show. A pane carries its
// text in a property, because the label itself is empty while unlit.
QLabel* AddPane(QStatusBar* statusBar, const QString& text) {
  auto* pane = new QLabel(statusBar);
  // Sized for its text, so that lighting a pane never moves the others.
  pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
  pane->setAlignment(Qt::AlignCenter);
  pane->setProperty("indicatorText", text);
  statusBar->addPermanentWidget(pane);
  return pane;
}

void Light(QLabel* pane, bool on) {
  pane->setText(on ? pane->property("indicatorText").toString() : QString());
}

}  // namespace

LockIndicators::LockIndicators(QStatusBar* statusBar)
    : QObject(statusBar),
      capsLock_(AddPane(statusBar, QStringLiteral("CAP"))),
      numLock_(AddPane(statusBar, QStringLiteral("NUM"))),
      scrollLock_(AddPane(statusBar, QStringLiteral("SCRL"))) {
  qApp->installEventFilter(this);
  Refresh();
}

void LockIndicators::Refresh() {
  Show(QueryLockKeyState().value_or(LockKeyState{}));
}

void LockIndicators::Show(const LockKeyState& state) {
  Light(capsLock_, state.capsLock);
  Light(numLock_, state.numLock);
  Light(scrollLock_, state.scrollLock);
}

bool LockIndicators::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // A lock key pressed while another program was active sent no key event here.
    case QEvent::ApplicationActivate:
      Refresh();
      break;
    case QEvent::KeyRelease:
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
          Refresh();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // The filter only watches: the event still reaches its target.
  return QObject::eventFilter(watched, event);
}

}  // namespace skerrivel
