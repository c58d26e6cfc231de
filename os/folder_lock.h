// An exclusive lock on a folder while the object lives, so that read-modify-write cycles of
// several processes on the files in it (two windows, a window and the batch command) never
// interleave. The folder, not a file: the files there are replaced by rename, and a lock on a
// file's old inode would protect nothing.
#pragma once

#include <filesystem>

#include "os/file_io.h"

namespace skerrivel::os {

class FolderLock {
 public:
  // Waits for the lock on folder ("." when empty).
  explicit FolderLock(const std::filesystem::path& folder);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // errno of the failed open or lock; 0 while the lock is held. It is released when the
  // descriptor closes.
  int error() const { return error_; }

 private:
  Opened folder_;
  int error_ = 0;
};

}  // namespace skerrivel::os
