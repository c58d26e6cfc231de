// Temporary file + fsync + rename, so a reader sees either the old content or the whole new one.
#include "settings/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// Linux gives up following links after 40 as well.
constexpr int kMaxSymlinkHops = 40;
constexpr int kMaxNameAttempts = 100;
// Linux writes at most about 2 GiB per call; asking for more only yields short writes.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

// Follows target while it is a symbolic link, so that the rename replaces the file the link points
// to and the link itself stays in place.
int FollowSymlinks(const fs::path& target, fs::path& resolved) {
  fs::path current = target;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      // A missing target is simply created; other lstat failures resurface when opening.
      resolved = std::move(current);
      return 0;
    }
    std::error_code error;
    const fs::path link = fs::read_symlink(current, error);
    if (error) {
      return error.value();
    }
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return ELOOP;
}

std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
         ++counter;
}

// Creates a new file beside destination. Mode 0666 lets the umask (and a default ACL of the
// folder) decide the permissions, as for any new file.
int CreateTemporaryBeside(const fs::path& destination, fs::path& temporary, int& fd) {
  // Built step by step: GCC 12 warns falsely (-Wrestrict) on "." + string + "..." at -O3.
  std::string prefix = ".";
  prefix += destination.filename().string();
  prefix += ".tmp-";
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(RandomBits()));
    fs::path candidate = destination.parent_path() / (prefix + suffix);
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporary = std::move(candidate);
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

// Makes the rename itself durable; the new content is already synced, so a failure here is not
// worth reporting over a replacement that has happened.
void SyncFolderOf(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  Discard();
}

int AtomicFile::Open() {
  if (fd_ >= 0) {
    return EBUSY;
  }
  error_ = 0;
  if (const int error = FollowSymlinks(target_, destination_); error != 0) {
    return error;
  }
  struct stat existing {};
  const bool exists = ::stat(destination_.c_str(), &existing) == 0;
  // Found now rather than at the rename, after perhaps gigabytes were written for nothing.
  if (exists && S_ISDIR(existing.st_mode)) {
    return EISDIR;
  }
  // Renaming over a file would replace it even when it is read-only: honour the protection the
  // way writing in place would (also for root, who passes every access check).
  if (exists && ((existing.st_mode & 0222) == 0 || ::access(destination_.c_str(), W_OK) != 0)) {
    return EACCES;
  }
  if (const int error = CreateTemporaryBeside(destination_, temporary_, fd_); error != 0) {
    return error;
  }
  if (exists && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();
    return error;
  }
  return 0;
}

int AtomicFile::Write(std::string_view bytes) {
  if (error_ != 0) {
    return error_;
  }
  if (fd_ < 0) {
    return EBADF;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), std::min(bytes.size(), kMaxWriteChunk));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      error_ = errno;
      return error_;
    }
    if (written == 0) {
      error_ = EIO;
      return error_;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int AtomicFile::Commit() {
  if (fd_ < 0) {
    return error_ != 0 ? error_ : EBADF;
  }
  if (error_ == 0 && ::fsync(fd_) != 0) {
    error_ = errno;
  }
  // close reports delayed write errors on some file systems (NFS).
  if (::close(std::exchange(fd_, -1)) != 0 && error_ == 0) {
    error_ = errno;
  }
  if (error_ == 0 && ::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    error_ = errno;
  }
  if (error_ != 0) {
    Discard();
    return error_;
  }
  temporary_.clear();
  SyncFolderOf(destination_);
  return 0;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace skerrivel
