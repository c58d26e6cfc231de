// Waiting for files to change with inotify and poll(2), woken through an eventfd.
#include "os/change_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os/file_system.h"

namespace skerrivel::os {
namespace {

constexpr std::chrono::milliseconds kPollInterval{1000};

constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Truncation is a write to inotify (IN_MODIFY).
constexpr std::uint32_t kWriteEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
// The folder itself going away or moving: its entries can no longer be seen.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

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
    : names_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      writes_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  polling_ = !names_.valid() || !writes_.valid();
}

void ChangeWatch::Watch(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (!names_.valid() || !writes_.valid() || IsRemote(folder)) {
    polling_ = true;
    return;
  }
  const int nameWatch = ::inotify_add_watch(names_.get(), folder.c_str(), kNameEvents);
  const int writeWatch =
      nameWatch < 0 ? -1 : ::inotify_add_watch(writes_.get(), folder.c_str(), kWriteEvents);
  if (writeWatch < 0) {
    // The folder may not exist yet, or no watches are left: look again every second.
    if (nameWatch >= 0)
      ::inotify_rm_watch(names_.get(), nameWatch);
    polling_ = true;
    return;
  }
  entries_.push_back({nameWatch, writeWatch, NameOf(path)});
}

ChangeWatch::Woken ChangeWatch::Wait(std::chrono::milliseconds timeout,
                                     std::chrono::steady_clock::time_point writesFrom) {
  using Clock = std::chrono::steady_clock;
  if (polling_)
    timeout = std::min(timeout, kPollInterval);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto now = Clock::now();
    const bool seeWrites = now >= writesFrom;
    std::array<pollfd, 3> fds{};
    fds[0] = {wake_.get(), POLLIN, 0};
    fds[1] = {names_.get(), POLLIN, 0};
    // A negative descriptor is left out by poll: the writes stay queued meanwhile.
    fds[2] = {seeWrites ? writes_.get() : -1, POLLIN, 0};
    const auto until = seeWrites ? deadline : std::min(deadline, writesFrom);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const int ready = ::poll(
        fds.data(), fds.size(),
        static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(left.count(), 1 << 30))));
    if (ready < 0 && errno != EINTR)
      return Woken::kChange;  // cannot wait: let the caller look
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
      return Woken::kWake;
    }
    const bool changed = ((fds[1].revents & POLLIN) && ReadEvents(names_, &Entry::nameWatch)) ||
                         ((fds[2].revents & POLLIN) && ReadEvents(writes_, &Entry::writeWatch));
    if (changed)
      return Woken::kChange;
    if (Clock::now() >= deadline)
      return polling_ ? Woken::kChange : Woken::kTimeout;
  }
}

void ChangeWatch::Wake() const {
  const std::uint64_t one = 1;
  // write(2) is async-signal-safe; a full counter still wakes the waiter.
  [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

bool ChangeWatch::ReadEvents(const Descriptor& inotify, int Entry::*watch) {
  alignas(inotify_event) std::array<char, 16384> buffer;
  bool relevant = false;
  for (;;) {
    const ssize_t n = ::read(inotify.get(), buffer.data(), buffer.size());
    if (n <= 0)
      return relevant || (n < 0 && errno != EAGAIN && errno != EINTR);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & (IN_Q_OVERFLOW | kFolderGone)) {
        // Events were lost, or the folder can no longer be watched: poll from now on.
        if (event->mask & kFolderGone)
          polling_ = true;
        relevant = true;
        continue;
      }
      if (everyName_) {
        relevant = true;
        continue;
      }
      const char* name = event->len > 0 ? event->name : "";
      for (const Entry& entry : entries_) {
        if (entry.*watch == event->wd && entry.name == name)
          relevant = true;
      }
    }
  }
}

}  // namespace skerrivel::os
