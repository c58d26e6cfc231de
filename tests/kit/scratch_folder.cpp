// A folder that lives as long as the object, for files a test writes and reads back.
#include "tests/kit/scratch_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace skerrivel::testing {

namespace fs = std::filesystem;

// Makes a uniquely named folder, hands out its path and removes it with the object. The free
// helpers move whole files as bytes and report failure by their result, while the class's
// constructor and Write throw, so that a test stops where its setup failed.
ScratchFolder::ScratchFolder() : ScratchFolder(fs::temp_directory_path()) {}

ScratchFolder::ScratchFolder(const fs::path& parent) {
  // mkdtemp writes the name it chose over the six X, so this must be a writable string; afterwards
  // it holds the real path.
  std::string pattern = (parent / "skerrivel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Without the owner's rights the entries could not be listed or removed. Errors are dropped, as
  // a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path ScratchFolder::Write(const std::string& name, std::string_view bytes) const {
  const fs::path file = path_ / name;
  if (!WriteBytes(file, bytes))
    throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string ScratchFolder::Listing() const {
  std::string names;
  for (const auto& entry : fs::directory_iterator(path_))
    names += entry.path().filename().string() + " ";
  return names;
}

bool WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because buffered bytes may reach the file, and fail, only now.
  out.close();
  return !out.fail();
}

bool AppendBytes(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  // A short write counts as failed and is not continued, which would make it a second write.
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close comes first in the condition so that the descriptor is released even when the write
  // failed.
  return ::close(fd) == 0 && written;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace skerrivel::testing
