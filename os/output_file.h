// Writing a report to whatever its name stands for, never losing what was there by accident.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "os/atomic_file.h"
#include "os/descriptor.h"
#include "os/file_error.h"
#include "os/in_place_file.h"

namespace skerrivel {

// Chooses how to write to target when it is opened:
// - a name of one of the process's descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/3): that
//   descriptor, as the shell opened it, so a file opened for appending is appended to;
// - a device, FIFO or socket: opened and written directly;
// - a new file, or a regular file of one link: replaced whole by AtomicFile, keeping its owner,
//   group and permissions, so a failure or cancel leaves the old file as it was;
// - a regular file that cannot be replaced that way (more than one hard link, whose other names
//   would keep the old content; an owner that this user cannot give to a new file; a folder this
//   user may not write to): rewritten in its own inode by InPlaceFile, from a complete copy, so
//   that a failure or cancel before Commit, or a full disk, still leaves the old file whole.
// Symbolic links are followed as ResolveTarget does. A read-only file or a folder is refused.
// A failure is a write error naming the target as given, whichever file it led to.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // No error on success.
  [[nodiscard]] FileError Open();
  [[nodiscard]] FileError Write(std::string_view bytes);
  // Makes the written bytes the target's content (the rename, or the copy into a file rewritten
  // in place). Without it a regular file stays as it was.
  [[nodiscard]] FileError Commit();

 private:
  // These give errno, 0 on success.
  int OpenTarget();
  int OpenDevice(const std::filesystem::path& path);
  int OpenInPlace(const std::filesystem::path& path);
  int Finish();
  // Named after target_, also for the replacement's failures: those name the file the links led
  // to.
  FileError Failure(int errnoValue) const;

  std::filesystem::path target_;
  std::optional<AtomicFile> replacement_;
  std::optional<InPlaceFile> inPlace_;
  int fd_ = -1;           // a device's or a descriptor's: owned_'s, or the process's own
  os::Descriptor owned_;  // the descriptor this opened itself
  int error_ = 0;         // errno of the first failed Write or Commit to fd_
};

}  // namespace skerrivel
