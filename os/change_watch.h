// Waiting for files to change: inotify on the files themselves and on the names in their folders,
// a wake-up that a signal handler may send, and a poll once a second where inotify cannot see
// changes. Each change is told for the path it concerns, so that only that file is looked at.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/descriptor.h"

namespace skerrivel::os {

class ChangeWatch {
 public:
  ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches the entry of path's name in its folder (created, deleted, renamed) and the file it
  // names now (WatchFile); returns the path's number, 0, 1, 2... in the order watched. Where
  // inotify cannot watch it (none to be had, the watch limit reached, a network file system whose
  // changes are made elsewhere), Wait polls and every path counts as changed at each poll.
  std::size_t Watch(const std::string& path);
  // Watches the file the path names now for writes, truncation and closes after writing, its
  // changes told for the path: -1 when there is none or it cannot be watched. A file stays
  // watched (by its own number, however it is renamed) until ForgetFile or its deletion.
  int WatchFile(std::size_t path);
  void ForgetFile(int file, std::size_t path);
  // Whether some watched path is polled rather than watched.
  bool polling() const { return polling_; }

  enum class Woken { kChange, kWake, kTimeout };
  // Waits until a watched entry or file may have changed, Wake is called, or timeout passes;
  // while polling, at most a second. Waiting takes no processor time. A Wake sent before the call
  // is not lost: the call returns at once. kChange may be reported when nothing changed after all.
  Woken Wait(std::chrono::milliseconds timeout);
  // Ends the current or next Wait. Safe from any thread and from a signal handler.
  void Wake() const;

  // The paths that may have changed since the last call, each once (the events already queued
  // read first); every path when events were lost or some path is polled.
  std::vector<std::size_t> TakeChanged();
  // Whether the file (as WatchFile gave it) was closed by a writer since the last call.
  bool TakeClosedAfterWriting(int file);

 private:
  struct Folder {
    // The names watched in it, and their paths' numbers.
    std::unordered_multimap<std::string, std::size_t> names;
  };
  struct File {
    std::vector<std::size_t> paths;
    bool closedAfterWriting = false;
  };
  // Reads the pending events; whether any of them concerns a watched path.
  bool ReadEvents();
  void Mark(std::size_t path);

  Descriptor inotify_;
  Descriptor wake_;  // an eventfd
  std::vector<std::string> paths_;
  std::unordered_map<int, Folder> folders_;  // by watch descriptor
  std::unordered_map<int, File> files_;      // by watch descriptor
  std::vector<char> changed_;                // by path number
  std::vector<std::size_t> changedList_;
  bool everything_ = false;  // every path counts as changed at the next TakeChanged
  bool polling_ = false;
};

}  // namespace skerrivel::os
