// The window's long work on a worker thread, and the progress dialog in front of the window
// meanwhile.
#include "view/work_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QStyle>
#include <QTimer>
#include <limits>
#include <thread>

#include "os/thread_priority.h"
#include "view/program_name.h"

namespace skerrivel {
namespace {

constexpr int kProgressSteps = 100;
constexpr std::chrono::milliseconds kProgressRefresh{100};

// Written by the worker, read by the user-interface thread.
struct SharedProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<bool> finished{false};
};

// Holds back every click and key meant for anything but the dialog while work runs. Unlike a
// modal dialog it lets the window system's close request and drops reach the window, so that a
// close or an open during a run can cancel it and follow it rather than be lost.
class InputOutsideDialogBlocker : public QObject {
 public:
  explicit InputOutsideDialogBlocker(const QWidget& dialog) : dialog_(dialog) {}

  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu: {
        // A shortcut's receiver is its action or shortcut object: judged by the widget it is in.
        const QObject* owner = receiver;
        while (owner != nullptr && !owner->isWidgetType())
          owner = owner->parent();
        const auto* widget = static_cast<const QWidget*>(owner);
        return widget != nullptr && widget != &dialog_ && !dialog_.isAncestorOf(widget);
      }
      default:
        return false;
    }
  }

 private:
  const QWidget& dialog_;
};

int Percent(const SharedProgress& progress) {
  const std::uint64_t total = progress.total.load();
  if (total == 0)
    return 0;
  const std::uint64_t done = std::min(progress.done.load(), total);
  return static_cast<int>(done * kProgressSteps / total);
}

}  // namespace

void WorkRunner::Run(QWidget* parent, const QString& label, bool cancellable, const Task& task) {
  running_ = true;
  cancelRequested_.store(false);
  SharedProgress shared;
  QEventLoop loop;

  std::thread worker([&] {
    // A refusal leaves the work at normal priority: slower to give way, no less correct.
    RunThisThreadInBackground();
    task([&](std::uint64_t done, std::optional<std::uint64_t> total) {
      shared.done.store(done);
      shared.total.store(total.value_or(0));
      if (progressHook_)
        progressHook_();
      return !cancelRequested_.load();
    });
    shared.finished.store(true);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });

  QProgressDialog dialog(parent);
  dialog.setWindowTitle(kProgramName);
  // The label names files, which are shown as named even where they look like markup.
  auto* labelPane = new QLabel(&dialog);
  labelPane->setTextFormat(Qt::PlainText);
  labelPane->setAlignment(Qt::Alignment(
      dialog.style()->styleHint(QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, &dialog)));
  dialog.setLabel(labelPane);
  dialog.setLabelText(label);
  if (cancellable)
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
  else
    dialog.setCancelButton(nullptr);
  dialog.setRange(0, 0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  // Shown by our own timer below, never by the dialog's estimate.
  dialog.setMinimumDuration(std::numeric_limits<int>::max());
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [this] { Cancel(); });
  // Esc reaches the dialog's own shortcut only while its window is active; otherwise the dialog
  // just rejects and hides, and the work must stop all the same.
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [this] { Cancel(); });

  const auto showProgress = [&] {
    const int maximum = shared.total.load() == 0 ? 0 : kProgressSteps;
    if (dialog.maximum() != maximum)
      dialog.setRange(0, maximum);
    if (maximum != 0)
      dialog.setValue(Percent(shared));
  };
  QTimer refresh;
  refresh.setInterval(kProgressRefresh);
  QObject::connect(&refresh, &QTimer::timeout, &dialog, showProgress);

  bool dialogDue = false;
  QTimer::singleShot(kDialogDelay, &loop, [&] {
    dialogDue = true;
    loop.quit();
  });
  // Until the dialog shows, input is held back so that nothing else starts meanwhile; work that
  // cannot stop holds it back to the end, lest Esc hide the dialog and free the window. The
  // window system's close request is no input and reaches the window all the same.
  if (!shared.finished.load())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  InputOutsideDialogBlocker blocker(dialog);
  const bool dialogShown = !shared.finished.load() && dialogDue;
  if (dialogShown) {
    qApp->installEventFilter(&blocker);
    showProgress();
    dialog.show();
    // Esc and the Enter of "キャンセル" go to the dialog at once.
    dialog.activateWindow();
    refresh.start();
    loop.exec(cancellable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
  // The loop also ends when the application quits under it: the work must not outlive it.
  if (!shared.finished.load())
    Cancel();
  worker.join();
  if (dialogShown)
    qApp->removeEventFilter(&blocker);
  running_ = false;
  if (finished_)
    finished_();
}

PickUpOutcome WorkRunner::Run(QWidget* parent, const QString& fileName, const PickUpWork& work) {
  PickUpOutcome outcome;
  Run(parent, QStringLiteral("%1 を読み込んでいます…").arg(fileName), true,
      [&](const ProgressKeepGoing& progress) { outcome = work(progress); });
  return outcome;
}

}  // namespace skerrivel
