// The one scratch folder for tests, fuzzers and benchmarks: made fresh, removed with everything in
// it at the end, with whole-file byte helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace skerrivel::testing {

class ScratchFolder {
 public:
  // A new folder under the system's temporary folder, or under parent.
  ScratchFolder();
  explicit ScratchFolder(const std::filesystem::path& parent);
  // Removes the folder and its content, also where a test took away the owner's rights to it.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to the file name in the folder and returns its path.
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const;
  // Names left in the folder, so that a leftover temporary file shows up in a failure message.
  std::string Listing() const;

 private:
  std::filesystem::path path_;
};

// Replaces path's content with bytes; false when that failed.
bool WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// Appends bytes to path (created if missing) in one write through a descriptor of its own, as a
// program writing a log does; false when that failed.
bool AppendBytes(const std::filesystem::path& path, std::string_view bytes);
// A file's whole content; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace skerrivel::testing
