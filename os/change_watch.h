// Waiting for files to change: inotify on the folders that hold them, a wake-up that a signal
// handler may send, and a poll once a second where inotify cannot see changes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "os/descriptor.h"

namespace skerrivel::os {

class ChangeWatch {
 public:
  ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches the folder holding path for changes to the entry of path's name: written to,
  // truncated, created, deleted or renamed. Where inotify cannot watch it (none to be had, the
  // watch limit reached, a network file system whose changes are made elsewhere), Wait polls.
  void Watch(const std::string& path);
  // Whether some watched path is polled rather than watched.
  bool polling() const { return polling_; }

  enum class Woken { kChange, kWake, kTimeout };
  // Waits until a watched entry may have changed, Wake is called, or timeout passes; while
  // polling, at most a second. Waiting takes no processor time. A Wake sent before the call is
  // not lost: the call returns at once. kChange may be reported when nothing changed after all.
  // Writes to the entries (and their truncation) end the wait no sooner than writesFrom, so that
  // a writer appending all the time wakes the caller once by then, not at each write; an entry
  // created, deleted or renamed ends it at once. Writes not yet reported when the wait ends are
  // reported by a later one.
  Woken Wait(std::chrono::milliseconds timeout,
             std::chrono::steady_clock::time_point writesFrom = {});
  // Ends the current or next Wait. Safe from any thread and from a signal handler.
  void Wake() const;
  // Wait reports changes to every entry in the watched folders, not only the watched names, while
  // on (for a file renamed within its folder whose writer still appends to it).
  void WatchEveryName(bool on) { everyName_ = on; }

 private:
  struct Entry {
    // The inotify watch descriptors of the folder: on names_ and on writes_.
    int nameWatch;
    int writeWatch;
    std::string name;  // the entry's name in it
  };
  // Reads the pending events of one of the two inotify instances; whether any of them concerns a
  // watched entry.
  bool ReadEvents(const Descriptor& inotify, int Entry::*watch);

  // Entries created, deleted and renamed on one instance, written to on the other: a wait can
  // leave the writes queued (one event however many writes) while it still sees the names.
  Descriptor names_;
  Descriptor writes_;
  Descriptor wake_;  // an eventfd
  std::vector<Entry> entries_;
  bool polling_ = false;
  bool everyName_ = false;
};

}  // namespace skerrivel::os
