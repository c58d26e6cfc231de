// The per-user store's writer thread.
#include "app/user_settings_writer.h"

#include <QtGlobal>
#include <exception>
#include <utility>

#include "app/user_settings.h"

namespace skerrivel {

// Applies queued changes to the per-user store on one thread, oldest first. Callers add to the
// queue under the mutex, and the loop applies each change unlocked, so they can go on queuing
// meanwhile. The thread starts here, so thread_ has to stay the last member, after the state its
// loop uses.
UserSettingsWriter::UserSettingsWriter() : thread_([this] { WriteUntilEnded(); }) {}

UserSettingsWriter::~UserSettingsWriter() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void UserSettingsWriter::Write(Change change) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(change));
  }
  changed_.notify_all();
}

void UserSettingsWriter::WaitUntilWritten() {
  std::unique_lock lock(mutex_);
  // A change leaves the queue before it is applied, so an empty queue alone does not mean written.
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void UserSettingsWriter::WriteUntilEnded() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    // ending_ alone does not stop the loop: changes still queued at destruction are written first.
    if (waiting_.empty())
      return;
    Change change = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    lock.unlock();
    UserSettings settings;
    try {
      change(settings);
      settings.sync();
      if (settings.status() != QSettings::NoError)
        qWarning("%s: the settings could not be written", qPrintable(settings.fileName()));
    } catch (const std::exception& error) {
      qWarning("%s: the settings could not be written: %s", qPrintable(settings.fileName()),
               error.what());
    }
    lock.lock();
    writing_ = false;
    // Both a waiter and the loop itself wait on this.
    changed_.notify_all();
  }
}

}  // namespace skerrivel
