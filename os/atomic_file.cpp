// Temporary file + fsync + rename, so a reader sees either the old content or the whole new one.
#include "os/atomic_file.h"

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
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "os/file_io.h"
#include "os/file_system.h"
#include "os/target_path.h"
#include "os/temporary_cleanup.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNameAttempts = 100;
constexpr std::size_t kMaxNameBytes = 255;

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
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

// Makes the rename itself durable; the new content is already synced, so a failure here is not
// worth reporting over a replacement that has happened.
void SyncFolderOf(const fs::path& file) {
  const os::Opened folder = os::Open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.error == 0)
    os::Sync(folder.descriptor.get());
}

}  // namespace

std::string TemporaryNameFor(const std::string& name, std::uint64_t bits) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(bits));
  // Built step by step: GCC 12 warns falsely (-Wrestrict) on "." + string + "..." at -O3.
  std::string temporary = ".";
  temporary.append(name, 0, kMaxNameBytes - 1 - std::strlen(suffix));
  temporary += suffix;
  return temporary;
}

bool IsTemporaryNameFor(const std::string& candidate, const std::string& name) {
  const std::string sample = TemporaryNameFor(name, 0);
  constexpr std::size_t kHexDigits = 16;
  if (candidate.size() != sample.size() ||
      candidate.compare(0, sample.size() - kHexDigits, sample, 0, sample.size() - kHexDigits) != 0)
    return false;
  return std::all_of(candidate.end() - kHexDigits, candidate.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AtomicFile::AtomicFile(std::filesystem::path target, Temporary temporary)
    : target_(std::move(target)), kind_(temporary) {}

AtomicFile::~AtomicFile() {
  Discard();
}

FileError AtomicFile::Open() {
  return Failure(OpenTemporary());
}

int AtomicFile::OpenTemporary() {
  if (fd_.valid()) {
    return EBUSY;
  }
  error_ = 0;
  ResolvedTarget resolved;
  if (const int error = ResolveTarget(target_, resolved); error != 0) {
    return error;
  }
  // A descriptor cannot be replaced by renaming.
  if (resolved.descriptor >= 0) {
    return EINVAL;
  }
  destination_ = std::move(resolved.path);
  struct stat existing {};
  const bool exists = os::StatusOf(destination_.c_str(), existing) == 0;
  // Found now rather than at the rename, after perhaps gigabytes were written for nothing.
  if (exists && S_ISDIR(existing.st_mode)) {
    return EISDIR;
  }
  // Renaming over a file would replace it even when it is read-only: honour the protection the
  // way writing in place would (also for root, who passes every access check).
  if (exists &&
      ((existing.st_mode & 0222) == 0 || os::CheckAccess(destination_.c_str(), W_OK) != 0)) {
    return EACCES;
  }
  if (kind_ == Temporary::kUnnamedWherePossible) {
    // Mode 0666 lets the umask (and a default ACL of the folder) decide the permissions, as for
    // any new file.
    fd_ =
        os::Open(FolderOf(destination_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666).descriptor;
  }
  if (!fd_.valid()) {
    if (const int error = CreateNamedTemporary(); error != 0) {
      return error;
    }
  }
  if (exists) {
    struct stat fresh {};
    int error = os::StatusOf(fd_.get(), fresh);
    if (error == 0 && (fresh.st_uid != existing.st_uid || fresh.st_gid != existing.st_gid)) {
      error = os::ChangeOwner(fd_.get(), existing.st_uid, existing.st_gid);
    }
    // After fchown, which clears the set-user-ID and set-group-ID bits.
    if (error == 0) {
      error = os::ChangeMode(fd_.get(), existing.st_mode & 07777);
    }
    if (error != 0) {
      Discard();
      return error;
    }
  }
  return 0;
}

int AtomicFile::CreateNamedTemporary() {
  const std::string name = destination_.filename().string();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    fs::path candidate = FolderOf(destination_) / TemporaryNameFor(name, RandomBits());
    os::Opened opened = os::Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (opened.error == 0) {
      fd_ = std::move(opened.descriptor);
      temporary_ = std::move(candidate);
      temporaryTicket_ = NoteTemporary(temporary_.c_str());
      return 0;
    }
    if (opened.error != EEXIST) {
      return opened.error;
    }
  }
  return EEXIST;
}

// Gives the unnamed temporary file a hidden name beside the destination, for the rename.
int AtomicFile::LinkUnnamedTemporary() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  const std::string name = destination_.filename().string();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    fs::path candidate = FolderOf(destination_) / TemporaryNameFor(name, RandomBits());
    temporaryTicket_ = NoteTemporary(candidate.c_str());
    const int error = os::AddName(self.c_str(), candidate.c_str());
    if (error == 0) {
      temporary_ = std::move(candidate);
      return 0;
    }
    ForgetTemporary(std::exchange(temporaryTicket_, -1));
    if (error != EEXIST) {
      return error;
    }
  }
  return EEXIST;
}

FileError AtomicFile::Write(std::string_view bytes) {
  if (error_ != 0) {
    return Failure(error_);
  }
  if (!fd_.valid()) {
    return Failure(EBADF);
  }
  error_ = os::WriteAll(fd_.get(), bytes);
  return Failure(error_);
}

FileError AtomicFile::Commit() {
  return Failure(Finish());
}

int AtomicFile::Finish() {
  if (!fd_.valid()) {
    return error_ != 0 ? error_ : EBADF;
  }
  if (error_ == 0) {
    error_ = os::Sync(fd_.get());
  }
  if (error_ == 0 && temporary_.empty()) {
    error_ = LinkUnnamedTemporary();
  }
  // close reports delayed write errors on some file systems (NFS).
  if (const int closed = fd_.Close(); closed != 0 && error_ == 0) {
    error_ = closed;
  }
  if (error_ == 0) {
    error_ = os::Rename(temporary_.c_str(), destination_.c_str());
  }
  if (error_ != 0) {
    Discard();
    return error_;
  }
  temporary_.clear();
  ForgetTemporary(std::exchange(temporaryTicket_, -1));
  SyncFolderOf(destination_);
  return 0;
}

FileError AtomicFile::Failure(int errnoValue) const {
  return errnoValue == 0 ? FileError{} : FileErrorFromErrno(errnoValue, target_.string(), true);
}

void AtomicFile::Discard() {
  fd_.Close();
  if (!temporary_.empty()) {
    os::RemoveName(temporary_.c_str());
    temporary_.clear();
  }
  ForgetTemporary(std::exchange(temporaryTicket_, -1));
}

}  // namespace skerrivel
