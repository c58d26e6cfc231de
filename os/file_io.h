// Reading and writing descriptors: every call retried when a signal interrupts it, every write
// carried on until all bytes are written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/descriptor.h"

namespace skerrivel::os {

// How many bytes a read got (0 at the end of the file), or the errno it failed with.
struct ReadResult {
  std::size_t bytes = 0;
  int error = 0;
};

// One read of up to size bytes.
ReadResult ReadSome(int fd, char* buffer, std::size_t size);
// One read of up to size bytes at offset, leaving the descriptor's position alone.
ReadResult ReadSomeAt(int fd, char* buffer, std::size_t size, std::uint64_t offset);
// Everything from the descriptor's position to the end, appended to bytes (which is given room
// for expectedSize more bytes first); errno on failure (ENOMEM when memory runs out).
int ReadToEnd(int fd, std::string& bytes, std::size_t expectedSize);

// Writes all of bytes, through short writes; errno on failure. A write that moves nothing though
// bytes remain fails with EIO rather than being tried again for ever.
int WriteAll(int fd, std::string_view bytes);

// Writes all of bytes at offset, leaving the descriptor's position alone; errno on failure.
int WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset);

// ftruncate(2): the file is size bytes long, cut or extended with zeros; errno on failure.
int Resize(int fd, std::uint64_t size);

// open(2); the descriptor is invalid and error holds errno on failure.
struct Opened {
  Descriptor descriptor;
  int error = 0;
};
Opened Open(const char* path, int flags, mode_t mode = 0);

// Takes an exclusive flock on fd, waiting for it; errno on failure.
int LockExclusive(int fd);

// fsync(2): what was written to fd is on the disk, or errno says why not.
int Sync(int fd);

// Whether some process has fd's file open for writing, told by whether a read lease can be had on
// fd (opened read-only); nullopt where that cannot tell (another user's file, a file system
// without leases).
std::optional<bool> OpenForWriting(int fd);

// The descriptor's position; errno on failure (ESPIPE for a pipe).
int PositionOf(int fd, std::uint64_t& position);

}  // namespace skerrivel::os
