// The system calls that file reading and writing go through, replaceable by tests so that they can
// make a call be interrupted (EINTR) or move fewer bytes than asked.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace skerrivel::os {

struct SystemCalls {
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* bytes, std::size_t size);
  int (*open)(const char* path, int flags, mode_t mode);
  int (*flock)(int fd, int operation);
};

// The calls in use: the system's own unless a test replaced them.
const SystemCalls& Calls();

// Puts calls in place of the current ones until destroyed. For tests, made while no other thread
// reads or writes files.
class ReplacedSystemCalls {
 public:
  explicit ReplacedSystemCalls(const SystemCalls& calls);
  ~ReplacedSystemCalls();
  ReplacedSystemCalls(const ReplacedSystemCalls&) = delete;
  ReplacedSystemCalls& operator=(const ReplacedSystemCalls&) = delete;

 private:
  const SystemCalls* previous_;
};

// The system's own calls, for a replacement that passes some calls on.
const SystemCalls& RealSystemCalls();

}  // namespace skerrivel::os
