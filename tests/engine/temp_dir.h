// A temporary folder removed at the end of a test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace skerrivel::test {

// Creates a uniquely named directory under the system's temporary path on construction and deletes
// it with all its contents on destruction, so files written through it last no longer than the
// object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skerrivel-XXXXXX").string();
    // mkdtemp overwrites the six trailing X characters in place, so it needs this mutable copy.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // Passing an error_code stops remove_all from throwing filesystem errors out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

}  // namespace skerrivel::test
