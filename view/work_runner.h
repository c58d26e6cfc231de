// Runs the window's long work (a pick-up, a CSV export, a sort) on a worker thread while the
// window stays live, with a progress dialog that appears when the work takes a while.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

#include "engine/scan/pick_up.h"

class QWidget;

namespace skerrivel {

// Owned by the list view; user-interface thread only, except the progress callback handed to the
// work and Cancel, which the worker may call.
class WorkRunner {
 public:
  // Work that reports how far it got to the callback, which answers false once the user has
  // cancelled. An unknown total shows a busy bar.
  using Task = std::function<void(const ProgressKeepGoing& progress)>;
  using PickUpWork = std::function<PickUpOutcome(const ProgressKeepGoing& progress)>;

  // How long work goes on before the progress dialog appears.
  static constexpr std::chrono::milliseconds kDialogDelay{500};

  // Runs task and returns once it has ended. Meanwhile events are handled (the window repaints,
  // its close box and drops reach it) but no click or key reaches anything but the dialog, so no
  // other command starts. label is the dialog's text. Work that cannot stop gets a dialog
  // without "キャンセル" that takes no input at all.
  void Run(QWidget* parent, const QString& label, bool cancellable, const Task& task);
  // A pick-up of the file named fileName.
  PickUpOutcome Run(QWidget* parent, const QString& fileName, const PickUpWork& work);

  bool IsRunning() const { return running_; }
  // Asks the running work to stop at its next progress report; any thread.
  void Cancel() { cancelRequested_.store(true); }
  // Whether the last run was asked to stop: its result must not be shown, however far it got.
  bool CancelRequested() const { return cancelRequested_.load(); }
  // Called on the user-interface thread each time a run has ended.
  void SetFinishedCallback(std::function<void()> finished) { finished_ = std::move(finished); }
  // Called on the worker at every progress report before the answer is given, so that a test
  // can act at a known point of the work.
  void SetProgressHook(std::function<void()> hook) { progressHook_ = std::move(hook); }

 private:
  bool running_ = false;
  std::atomic<bool> cancelRequested_{false};
  std::function<void()> progressHook_;
  std::function<void()> finished_;
};

}  // namespace skerrivel
