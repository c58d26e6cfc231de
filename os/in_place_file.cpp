// A file's new content written whole into a copy first, then copied into the file itself.
#include "os/in_place_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "os/file_io.h"
#include "os/file_system.h"
#include "os/temporary_cleanup.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
constexpr int kMaxNameAttempts = 100;

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

fs::path TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? fs::path(folder) : fs::path("/tmp");
}

}  // namespace

InPlaceFile::InPlaceFile(std::filesystem::path path, std::string shownName)
    : path_(std::move(path)), shownName_(std::move(shownName)) {}

FileError InPlaceFile::Open() {
  if (file_.valid())
    return Failure(EBUSY);
  // The last link was followed by the caller; one appearing since is not followed.
  os::Opened opened = os::Open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (opened.error != 0)
    return Failure(opened.error);
  file_ = std::move(opened.descriptor);
  if (const int error = OpenCopy(); error != 0) {
    file_.Close();
    return Failure(error);
  }
  return {};
}

int InPlaceFile::OpenCopy() {
  // Beside the file first: the same disk, whose room the new content needs anyway. Readable by
  // this user alone, for it may land in a folder shared with others.
  int error = 0;
  for (const fs::path& folder : {FolderOf(path_), TemporaryFolder()}) {
    os::Opened opened = os::Open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (opened.error == 0) {
      copy_ = std::move(opened.descriptor);
      return 0;
    }
    error = opened.error;
  }
  // A file system without unnamed files: a name for as long as it takes to remove it again.
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const fs::path candidate =
        TemporaryFolder() /
        (".skerrivel-copy-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    os::Opened opened = os::Open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (opened.error == 0) {
      os::RemoveName(candidate.c_str());
      copy_ = std::move(opened.descriptor);
      return 0;
    }
    if (opened.error != EEXIST)
      break;
  }
  return error;
}

FileError InPlaceFile::Write(std::string_view bytes) {
  if (error_ != 0)
    return Failure(error_);
  if (!copy_.valid())
    return Failure(EBADF);
  error_ = os::WriteAll(copy_.get(), bytes);
  if (error_ == 0)
    copied_ += bytes.size();
  return Failure(error_);
}

FileError InPlaceFile::Commit() {
  if (error_ == 0 && !file_.valid())
    error_ = EBADF;
  if (error_ == 0)
    error_ = CopyIn();
  copy_.Close();
  // close reports delayed write errors on some file systems (NFS).
  if (const int closed = file_.Close(); closed != 0 && error_ == 0)
    error_ = closed;
  return Failure(error_);
}

int InPlaceFile::CopyIn() {
  const EndingSignalsHeld held;
  struct stat status {};
  if (const int error = os::StatusOf(file_.get(), status); error != 0)
    return error;
  const auto oldSize = static_cast<std::uint64_t>(status.st_size);
  // The new blocks past the old end first: if the disk has no room for them, the file is cut
  // back to its old length and holds its old content whole.
  if (copied_ > oldSize) {
    if (const int error = CopyRange(oldSize, copied_); error != 0) {
      os::Resize(file_.get(), oldSize);
      return error;
    }
  }
  if (const int error = CopyRange(0, std::min(oldSize, copied_)); error != 0)
    return error;
  if (copied_ < oldSize) {
    if (const int error = os::Resize(file_.get(), copied_); error != 0)
      return error;
  }
  return os::Sync(file_.get());
}

int InPlaceFile::CopyRange(std::uint64_t from, std::uint64_t to) {
  std::vector<char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kCopyChunk)));
  for (std::uint64_t at = from; at < to;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, buffer.size()));
    const os::ReadResult got = os::ReadSomeAt(copy_.get(), buffer.data(), wanted, at);
    if (got.error != 0)
      return got.error;
    // The copy is never shorter than what was written into it.
    if (got.bytes == 0)
      return EIO;
    if (const int error = os::WriteAllAt(file_.get(), {buffer.data(), got.bytes}, at); error != 0)
      return error;
    at += got.bytes;
  }
  return 0;
}

FileError InPlaceFile::Failure(int errnoValue) const {
  return errnoValue == 0 ? FileError{} : FileErrorFromErrno(errnoValue, shownName_, true);
}

}  // namespace skerrivel
