// The system's calls behind a pointer that a test may swap.
#include "os/system_calls.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace skerrivel::os {
namespace {

int OpenFile(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

// Designated, so that a call put in the wrong slot of a like type cannot go unnoticed.
constexpr SystemCalls kReal = {
    .read = &::read,
    .pread = &::pread,
    .write = &::write,
    .pwrite = &::pwrite,
    .open = &OpenFile,
    .close = &::close,
    .flock = &::flock,
    .fsync = &::fsync,
    .lseek = &::lseek,
    .fstat = &::fstat,
    .fchmod = &::fchmod,
    .fchown = &::fchown,
    .ftruncate = &::ftruncate,
    .stat = &::stat,
    .lstat = &::lstat,
    .access = &::access,
    .rename = &::rename,
    .linkat = &::linkat,
    .unlink = &::unlink,
    .mkdir = &::mkdir,
    .readlink = &::readlink,
    .realpath = &::realpath,
    .statfs = &::statfs,
    .opendir = &::opendir,
    .readdir = &::readdir,
    .closedir = &::closedir,
};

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
