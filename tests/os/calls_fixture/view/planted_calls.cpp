// A window file that reaches the disk itself: the check must name lines 10 to 12 and no other.
#include <sys/stat.h>

#include <filesystem>

// ::unlink(path) in a comment is no call, nor "::rename(a, b)" in a string, nor close().
bool Planted(const char* path) {
  const auto read = [](int fd) { return fd > 0; };
  struct stat status {};
  const bool found = ::stat(path, &status) == 0;
  const bool there = std::filesystem::exists(path);
  return found && there && read(1) && rename(path, "[;") == 0 && Close("::open(");
}
