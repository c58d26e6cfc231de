// The scripted calls: each decides from the script, then passes on to the system's call.
#include "tests/os/scripted_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace skerrivel::testing {
namespace {

CallScript script;
// Atomic: a pick-up in parts reads on several threads.
std::atomic<int> callCount{0};
std::atomic<int> interruptCount{0};

// true when the script stops this call before the real one, with errno set.
bool Stopped() {
  const int call = ++callCount;
  if (script.failErrno != 0) {
    errno = script.failErrno;
    return true;
  }
  if (script.interrupt && call % 2 == 1) {
    ++interruptCount;
    errno = EINTR;
    return true;
  }
  return false;
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  return Stopped() ? -1 : ::read(fd, buffer, std::min(size, script.mostBytes));
}

ssize_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  return Stopped() ? -1 : ::pread(fd, buffer, std::min(size, script.mostBytes), offset);
}

ssize_t Write(int fd, const void* bytes, std::size_t size) {
  if (Stopped())
    return -1;
  if (script.writeErrno != 0) {
    errno = script.writeErrno;
    return -1;
  }
  return script.writeNothing ? 0 : ::write(fd, bytes, std::min(size, script.mostBytes));
}

int Open(const char* path, int flags, mode_t mode) {
  return Stopped() ? -1 : ::open(path, flags, mode);
}

int Lock(int fd, int operation) {
  return Stopped() ? -1 : ::flock(fd, operation);
}

constexpr os::SystemCalls kScripted = {&Read, &ReadAt, &Write, &Open, &Lock};

}  // namespace

ScriptedCalls::ScriptedCalls(const CallScript& first) : replaced_(kScripted) {
  Follow(first);
}

ScriptedCalls::~ScriptedCalls() = default;

void ScriptedCalls::Follow(const CallScript& next) {
  script = next;
  callCount = 0;
  interruptCount = 0;
}

int ScriptedCalls::calls() const {
  return callCount;
}

int ScriptedCalls::interrupted() const {
  return interruptCount;
}

}  // namespace skerrivel::testing
