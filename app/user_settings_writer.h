// Writes to the per-user store on a thread of its own.
#pragma once

#include <QSettings>
#include <condition_variable>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include "engine/core/thread_safety.h"

namespace skerrivel {

// Qt saves the store by syncing it to disk, which can hold the window's thread long enough to be
// seen, as while a large file opens; changes handed here are made on the writer's thread instead,
// one after the other in the order given, each on a store object of its own. The thread is started
// at construction: starting one later would map its stack while a run's workers hold the memory-map
// lock. Any thread may hand changes over.
class UserSettingsWriter {
 public:
  using Change = std::function<void(QSettings&)>;

  UserSettingsWriter();
  // Waits until every change handed over is written.
  ~UserSettingsWriter();
  UserSettingsWriter(const UserSettingsWriter&) = delete;
  UserSettingsWriter& operator=(const UserSettingsWriter&) = delete;

  void Write(Change change);
  // Returns once every change handed over before the call is written.
  void WaitUntilWritten();

 private:
  void WriteUntilEnded();
  // Waits for the next change and marks it being written; nullopt once ending with none left.
  std::optional<Change> NextChange();

  Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Change> waiting_ GUARDED_BY(mutex_);
  bool writing_ GUARDED_BY(mutex_) = false;
  bool ending_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace skerrivel
