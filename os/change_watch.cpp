// Waiting for files to change with inotify and poll(2), woken through an eventfd.
#include "os/change_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "os/file_system.h"

namespace skerrivel::os {
namespace {

constexpr std::chrono::milliseconds kPollInterval{1000};

// The names in a folder; its files' own writes are the file watches' (other files' writes in the
// folder never wake the wait).
constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Truncation is a write to inotify (IN_MODIFY); a deletion changes the link count (IN_ATTRIB).
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF;
// The folder itself going away or moving: its entries can no longer be seen.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// File systems whose files other machines change without this kernel's knowledge, so that
// inotify never hears of it (statfs magic numbers).
bool IsRemote(const std::string& folder) {
  struct statfs info {};
  if (FileSystemOf(folder.c_str(), info) != 0)
    return false;
  constexpr std::array<std::uint32_t, 9> kRemote = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x01021997,  // 9P
      0x65735546,  // FUSE (sshfs and the like)
      0x00C36400,  // Ceph
      0x73757245,  // Coda
      0x5346414F,  // AFS
  };
  const auto type = static_cast<std::uint32_t>(info.f_type);
  return std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end();
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ChangeWatch::ChangeWatch()
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  polling_ = !inotify_.valid();
}

std::size_t ChangeWatch::Watch(const std::string& path) {
  const std::size_t number = paths_.size();
  paths_.push_back(path);
  changed_.push_back(0);
  const std::string folder = FolderOf(path);
  if (!inotify_.valid() || IsRemote(folder)) {
    polling_ = true;
    return number;
  }
  const int watch =
      ::inotify_add_watch(inotify_.get(), folder.c_str(), kNameEvents | kFolderGone | IN_ONLYDIR);
  if (watch < 0) {
    // The folder may not exist yet, or no watches are left: look again every second.
    polling_ = true;
    return number;
  }
  folders_[watch].names.emplace(NameOf(path), number);
  return number;
}

int ChangeWatch::WatchFile(std::size_t path) {
  if (!inotify_.valid() || path >= paths_.size())
    return -1;
  const int watch = ::inotify_add_watch(inotify_.get(), paths_[path].c_str(), kFileEvents);
  if (watch < 0) {
    if (errno == ENOSPC)
      polling_ = true;  // no watches left: its writes are seen by polling
    return -1;
  }
  std::vector<std::size_t>& paths = files_[watch].paths;
  if (std::find(paths.begin(), paths.end(), path) == paths.end())
    paths.push_back(path);
  return watch;
}

void ChangeWatch::ForgetFile(int file, std::size_t path) {
  const auto found = files_.find(file);
  if (found == files_.end())
    return;
  std::vector<std::size_t>& paths = found->second.paths;
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
  if (paths.empty()) {
    ::inotify_rm_watch(inotify_.get(), file);
    files_.erase(found);
  }
}

ChangeWatch::Woken ChangeWatch::Wait(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  if (polling_)
    timeout = std::min(timeout, kPollInterval);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::array<pollfd, 2> fds{};
    fds[0] = {wake_.get(), POLLIN, 0};
    fds[1] = {inotify_.get(), POLLIN, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = ::poll(
        fds.data(), fds.size(),
        static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(left.count(), 1 << 30))));
    if (ready < 0 && errno != EINTR) {
      everything_ = true;
      return Woken::kChange;  // cannot wait: let the caller look
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
      return Woken::kWake;
    }
    if ((fds[1].revents & POLLIN) && ReadEvents())
      return Woken::kChange;
    if (Clock::now() >= deadline) {
      if (!polling_)
        return Woken::kTimeout;
      everything_ = true;
      return Woken::kChange;
    }
  }
}

void ChangeWatch::Wake() const {
  const std::uint64_t one = 1;
  // write(2) is async-signal-safe; a full counter still wakes the waiter.
  [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

std::vector<std::size_t> ChangeWatch::TakeChanged() {
  if (inotify_.valid())
    ReadEvents();
  std::vector<std::size_t> changed;
  if (everything_) {
    everything_ = false;
    changed.resize(paths_.size());
    for (std::size_t path = 0; path < paths_.size(); ++path)
      changed[path] = path;
  } else {
    changed = std::move(changedList_);
    std::sort(changed.begin(), changed.end());
  }
  changedList_.clear();
  std::fill(changed_.begin(), changed_.end(), 0);
  return changed;
}

bool ChangeWatch::TakeClosedAfterWriting(int file) {
  const auto found = files_.find(file);
  return found != files_.end() && std::exchange(found->second.closedAfterWriting, false);
}

void ChangeWatch::Mark(std::size_t path) {
  if (!changed_[path]) {
    changed_[path] = 1;
    changedList_.push_back(path);
  }
}

bool ChangeWatch::ReadEvents() {
  alignas(inotify_event) std::array<char, 16384> buffer;
  bool relevant = false;
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer.data(), buffer.size());
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        everything_ = relevant = true;
      return relevant;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: every path is looked at.
        everything_ = relevant = true;
        continue;
      }
      if (const auto file = files_.find(event->wd); file != files_.end()) {
        for (const std::size_t path : file->second.paths)
          Mark(path);
        relevant = relevant || !file->second.paths.empty();
        if (event->mask & IN_CLOSE_WRITE)
          file->second.closedAfterWriting = true;
        if (event->mask & IN_IGNORED)
          files_.erase(file);  // deleted, and no longer open anywhere
        continue;
      }
      const auto folder = folders_.find(event->wd);
      if (folder == folders_.end())
        continue;
      if (event->mask & (kFolderGone | IN_IGNORED)) {
        // The folder can no longer be watched: poll from now on.
        polling_ = everything_ = relevant = true;
        continue;
      }
      const std::string name = event->len > 0 ? event->name : "";
      const auto [first, last] = folder->second.names.equal_range(name);
      for (auto entry = first; entry != last; ++entry) {
        Mark(entry->second);
        relevant = true;
      }
    }
  }
}

}  // namespace skerrivel::os
