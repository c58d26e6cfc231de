// Following an output name's links by hand: descriptors recognised, planted links refused.
#include "os/target_path.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "os/file_system.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// Linux gives up following links after 40 as well.
constexpr int kMaxSymlinkHops = 40;

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

std::optional<int> DescriptorNumber(const std::string& name) {
  if (name.empty() || name.size() > 9)
    return std::nullopt;
  int number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The descriptor that path names when its folder is this process's (or this thread's) folder of
// descriptors: /proc/self/fd, /dev/fd and /proc/thread-self/fd all lead there.
std::optional<int> DescriptorNamedBy(const fs::path& path) {
  const std::optional<int> number = DescriptorNumber(path.filename().string());
  if (!number)
    return std::nullopt;
  std::string real;
  if (os::RealPath(FolderOf(path).c_str(), real) != 0)
    return std::nullopt;
  const std::string pid = std::to_string(::getpid());
  const std::string tid = std::to_string(::syscall(SYS_gettid));
  if (real == "/proc/" + pid + "/fd" || real == "/proc/" + pid + "/task/" + tid + "/fd")
    return number;
  return std::nullopt;
}

// Whether the link may be followed: not one planted by another user in a sticky folder that
// everybody may write to.
bool MayFollow(const fs::path& link, const struct stat& linkStatus) {
  struct stat folder {};
  if (os::StatusOf(FolderOf(link).c_str(), folder) != 0)
    return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folder.st_uid;
}

}  // namespace

int ResolveTarget(const fs::path& target, ResolvedTarget& resolved) {
  fs::path current = target;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    if (const std::optional<int> fd = DescriptorNamedBy(current)) {
      resolved = {*fd, {}};
      return 0;
    }
    struct stat status {};
    if (os::LinkStatusOf(current.c_str(), status) != 0 || !S_ISLNK(status.st_mode)) {
      // A missing target is simply created; other lstat failures resurface when opening.
      resolved = {-1, std::move(current)};
      return 0;
    }
    if (!MayFollow(current, status))
      return EACCES;
    std::string text;
    if (const int error = os::ReadLink(current.c_str(), text); error != 0)
      return error;
    const fs::path link = text;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return ELOOP;
}

}  // namespace skerrivel
