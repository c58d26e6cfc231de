// The per-user store's writer thread.
#include "app/user_settings_writer.h"

#include <QtGlobal>
#include <exception>
#include <utility>

#include "app/user_settings.h"

namespace skerrivel {

// Queues changes under mutex_ and applies them on one thread, each to a fresh UserSettings. The
// condition variable serves both the thread waiting for work and callers waiting for the queue to
// drain, hence notify_all throughout. The thread uses the other members at once, so thread_ must
// stay declared last.
UserSettingsWriter::UserSettingsWriter() : thread_([this] { WriteUntilEnded(); }) {}

UserSettingsWriter::~UserSettingsWriter() {
  {
    const MutexLock lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void UserSettingsWriter::Write(Change change) {
  {
    const MutexLock lock(mutex_);
    waiting_.push_back(std::move(change));
  }
  changed_.notify_all();
}

void UserSettingsWriter::WaitUntilWritten() {
  const MutexLock lock(mutex_);
  // A change being written has already left waiting_, so an empty queue alone does not mean it is
  // stored.
  while (!waiting_.empty() || writing_)
    changed_.wait(mutex_);
}

std::optional<UserSettingsWriter::Change> UserSettingsWriter::NextChange() {
  const MutexLock lock(mutex_);
  while (!ending_ && waiting_.empty())
    changed_.wait(mutex_);
  // Ending does not drop queued changes: they are handed out until none is left.
  if (waiting_.empty())
    return std::nullopt;
  Change change = std::move(waiting_.front());
  waiting_.pop_front();
  writing_ = true;
  return change;
}

void UserSettingsWriter::WriteUntilEnded() {
  while (std::optional<Change> change = NextChange()) {
    UserSettings settings;
    // A std::exception from a change stops here, so writing_ is still cleared and waiters return.
    try {
      (*change)(settings);
      settings.sync();
      if (settings.status() != QSettings::NoError)
        qWarning("%s: the settings could not be written", qPrintable(settings.fileName()));
    } catch (const std::exception& error) {
      qWarning("%s: the settings could not be written: %s", qPrintable(settings.fileName()),
               error.what());
    }
    const MutexLock lock(mutex_);
    writing_ = false;
    // Both a waiter and NextChange wait on this.
    changed_.notify_all();
  }
}

}  // namespace skerrivel
