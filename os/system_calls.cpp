// The system's calls behind a pointer that a test may swap.
#include "os/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace skerrivel::os {
namespace {

int OpenFile(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

constexpr SystemCalls kReal = {&::read, &::pread, &::write, &OpenFile, &::flock};

// Atomic so that a reader thread of a scan sees either table whole; swapped only by tests.
std::atomic<const SystemCalls*> current{&kReal};

}  // namespace

const SystemCalls& Calls() {
  return *current.load(std::memory_order_acquire);
}

const SystemCalls& RealSystemCalls() {
  return kReal;
}

ReplacedSystemCalls::ReplacedSystemCalls(const SystemCalls& calls)
    : previous_(current.exchange(&calls, std::memory_order_acq_rel)) {}

ReplacedSystemCalls::~ReplacedSystemCalls() {
  current.store(previous_, std::memory_order_release);
}

}  // namespace skerrivel::os
