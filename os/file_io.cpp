// Reads and writes through the seam: interrupted calls tried again, short writes carried on.
#include "os/file_io.h"

#include <fcntl.h>

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "os/retrying.h"
#include "os/system_calls.h"

namespace skerrivel::os {
namespace {

// Linux moves at most about 2 GiB per call; asking for more only yields short writes.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

ReadResult ToReadResult(ssize_t n) {
  if (n < 0)
    return {0, errno};
  return {static_cast<std::size_t>(n), 0};
}

}  // namespace

ReadResult ReadSome(int fd, char* buffer, std::size_t size) {
  return ToReadResult(Retrying([&] { return Calls().read(fd, buffer, size); }));
}

ReadResult ReadSomeAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  return ToReadResult(
      Retrying([&] { return Calls().pread(fd, buffer, size, static_cast<off_t>(offset)); }));
}

int ReadToEnd(int fd, std::string& bytes, std::size_t expectedSize) {
  try {
    std::size_t filled = bytes.size();
    // One byte more than expected, so that the end is found without growing the buffer; it grows
    // only if the file grew meanwhile.
    bytes.resize(filled + expectedSize + 1);
    for (;;) {
      if (filled == bytes.size())
        bytes.resize(bytes.size() * 2);
      const ReadResult got = ReadSome(fd, bytes.data() + filled, bytes.size() - filled);
      if (got.error != 0) {
        bytes.resize(filled);
        return got.error;
      }
      if (got.bytes == 0)
        break;
      filled += got.bytes;
    }
    bytes.resize(filled);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t chunk = std::min(bytes.size(), kMaxWriteChunk);
    const ssize_t n = Retrying([&] { return Calls().write(fd, bytes.data(), chunk); });
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const std::size_t chunk = std::min(bytes.size(), kMaxWriteChunk);
    const ssize_t n = Retrying(
        [&] { return Calls().pwrite(fd, bytes.data(), chunk, static_cast<off_t>(offset)); });
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int Resize(int fd, std::uint64_t size) {
  return ErrorOfRetried([&] { return Calls().ftruncate(fd, static_cast<off_t>(size)); });
}

Opened Open(const char* path, int flags, mode_t mode) {
  const int fd = Retrying([&] { return Calls().open(path, flags, mode); });
  if (fd < 0)
    return {Descriptor(), errno};
  return {Descriptor(fd), 0};
}

int LockExclusive(int fd) {
  return ErrorOfRetried([&] { return Calls().flock(fd, LOCK_EX); });
}

int Sync(int fd) {
  return ErrorOfRetried([&] { return Calls().fsync(fd); });
}

int PositionOf(int fd, std::uint64_t& position) {
  const off_t at = Retrying([&] { return Calls().lseek(fd, 0, SEEK_CUR); });
  if (at < 0)
    return errno;
  position = static_cast<std::uint64_t>(at);
  return 0;
}

std::optional<bool> OpenForWriting(int fd) {
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  // A read lease is refused while any descriptor of the file is open for writing.
  if (errno == EAGAIN)
    return true;
  return std::nullopt;
}

}  // namespace skerrivel::os
