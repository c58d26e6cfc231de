// Writing a report to whatever its name stands for, never losing what was there by accident.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "os/atomic_file.h"
#include "os/descriptor.h"
#include "os/file_error.h"

namespace skerrivel {

// Chooses how to write to target when it is opened:
// - a name of one of the process's descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/3): that
//   descriptor, as the shell opened it, so a file opened for appending is appended to;
// - a device, FIFO or socket: opened and written directly;
// - a new file, or a regular file of one link: replaced whole by AtomicFile, keeping its owner,
//   group and permissions, so a failure or cancel leaves the old file as it was;
// - a regular file that cannot be replaced that way (more than one hard link, whose other names
//   would keep the old content; an owner that this user cannot give to a new file; a folder this
//   user may not write to): truncated and written in place, as the shell's ">" does. A failure
//   then leaves the file partly written.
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
  // Makes the written bytes the target's content (the rename, or a sync of a file written in
  // place). Without it a replaced file stays as it was.
  [[nodiscard]] FileError Commit();

 private:
  // These give errno, 0 on success.
  int OpenTarget();
  int OpenInPlace(const std::filesystem::path& path, int flags);
  int Finish();
  // Named after target_, also for the replacement's failures: those name the file the links led
  // to.
  FileError Failure(int errnoValue) const;

  std::filesystem::path target_;
  std::optional<AtomicFile> replacement_;
  int fd_ = -1;           // the descriptor written to: owned_'s, or the process's own
  os::Descriptor owned_;  // the descriptor this opened itself
  bool syncOnCommit_ = false;
  int error_ = 0;  // errno of the first failed Write or Commit in place
};

}  // namespace skerrivel
