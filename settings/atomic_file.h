// Replacing a file's content without ever leaving it half written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace skerrivel {

// Writes into a temporary file beside the target and renames it over the target on Commit.
// Destroying it without Commit removes the temporary file and leaves the target as it was.
// The new file gets the old file's permissions, or the usual ones for a new file.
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
  std::filesystem::path temporary_;
  int fd_ = -1;
};

}  // namespace skerrivel
