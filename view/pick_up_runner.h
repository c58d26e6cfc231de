// Runs a pick-up on a worker thread while the window stays live, with a progress dialog that
// appears when the run takes a while and lets the user cancel it.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

#include "engine/pick_up.h"

class QWidget;

namespace skerrivel {

// Owned by the list view; user-interface thread only, except the progress callback handed to the
// work, which the worker calls.
class PickUpRunner {
 public:
  // The run's work: called on the worker thread with the callback to report progress to, which
  // answers false once the user has cancelled.
  using Work = std::function<PickUpOutcome(const ProgressFn& progress)>;

  // How long a run goes on before the progress dialog appears.
  static constexpr std::chrono::milliseconds kDialogDelay{500};

  // Runs work and returns its outcome once it has ended. Meanwhile events are handled (the window
  // repaints) but user input waits until the dialog shows, and the dialog is application-modal,
  // so no other command can start. fileName is shown in the dialog.
  PickUpOutcome Run(QWidget* parent, const QString& fileName, const Work& work);

  bool IsRunning() const { return running_; }
  // Asks the running work to stop at its next progress report.
  void Cancel() { cancelRequested_.store(true); }

 private:
  bool running_ = false;
  std::atomic<bool> cancelRequested_{false};
};

}  // namespace skerrivel
