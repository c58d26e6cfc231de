// Rewriting a file in its own inode, from a complete copy written first: for a file that cannot
// be replaced by renaming (more than one hard link, an owner this user cannot give a new file, a
// folder this user may not write to).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/descriptor.h"
#include "os/file_error.h"

namespace skerrivel {

// Write puts the bytes into a copy that has no name (beside the file, or in the temporary folder
// when its folder cannot take one); the file itself changes only in Commit, which copies them in:
// first the part past the file's old end, then the rest over the old bytes, then the file is cut
// to its new length and synced. So every name of the file, owner and permissions stay as they
// were, and:
// - a failure or a kill before Commit, or a full disk while the copy is written, leaves the old
//   content whole and nothing behind (a copy without a name goes with its descriptor);
// - a full disk while the part past the old end is added cuts the file back to its old length:
//   the old content is whole again;
// - during the copying over the old bytes SIGINT, SIGTERM and SIGHUP wait (EndingSignalsHeld), and
//   on a file system that overwrites in place (ext4) no new blocks are needed, so the disk cannot
//   fill up. Only SIGKILL, a crash or an I/O error in that short step leaves new bytes followed by
//   old ones: without a rename no way of writing an inode is atomic.
// A failure is a write error naming the file as shownName says.
class InPlaceFile {
 public:
  // path: a regular file with its symbolic links followed.
  InPlaceFile(std::filesystem::path path, std::string shownName);
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  // Opens the file for writing, changing nothing yet, and makes the copy. No error on success.
  [[nodiscard]] FileError Open();
  // The first failed Write makes every later Write and the Commit fail with the same error.
  [[nodiscard]] FileError Write(std::string_view bytes);
  // Copies the written bytes into the file.
  [[nodiscard]] FileError Commit();

 private:
  // These give errno, 0 on success.
  int OpenCopy();
  int CopyIn();
  int CopyRange(std::uint64_t from, std::uint64_t to);
  FileError Failure(int errnoValue) const;

  std::filesystem::path path_;
  std::string shownName_;
  os::Descriptor file_;
  os::Descriptor copy_;
  std::uint64_t copied_ = 0;  // bytes written into the copy
  int error_ = 0;             // errno of the first failed Write or Commit
};

}  // namespace skerrivel
