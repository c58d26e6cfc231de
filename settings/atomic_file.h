// Replacing a file's content without ever leaving it half written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace skerrivel {

// Writes into a temporary file beside the target and renames it over the target on Commit.
// Destroying it without Commit removes the temporary file and leaves the target as it was.
// The new file gets the old file's permissions, or the usual ones for a new file (0666 less the
// umask). A target that is a symbolic link stays one: the file it points to is replaced.
// The first failed Write makes every later Write and the Commit fail with the same error.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // errno of the failure, 0 on success.
  int Open();
  int Write(std::string_view bytes);
  // Flushes, syncs and renames over the target.
  int Commit();

 private:
  void Discard();

  std::filesystem::path target_;
  // target_ with its symbolic links followed: the file that Commit replaces.
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace skerrivel
