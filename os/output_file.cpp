// The choice between replacing a file, writing it in place and writing into a descriptor.
#include "os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/file_io.h"
#include "os/file_system.h"
#include "os/target_path.h"

namespace skerrivel {

// OpenTarget settles on one route, and Write and Commit follow whichever member it set:
// replacement_, inPlace_ or, with neither, fd_. Open has to succeed first, then come the writes,
// then one Commit. Inside, errors travel as errno values, and Failure turns them into a FileError
// at the public edge.
OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {}

OutputFile::~OutputFile() = default;

int OutputFile::OpenDevice(const std::filesystem::path& path) {
  // The last link was followed by ResolveTarget; one appearing since is not followed.
  os::Opened opened = os::Open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (opened.error != 0)
    return opened.error;
  owned_ = std::move(opened.descriptor);
  fd_ = owned_.get();
  return 0;
}

int OutputFile::OpenInPlace(const std::filesystem::path& path) {
  inPlace_.emplace(path, target_.string());
  const int error = inPlace_->Open().errnoValue;
  if (error != 0)
    inPlace_.reset();
  return error;
}

FileError OutputFile::Open() {
  return Failure(OpenTarget());
}

int OutputFile::OpenTarget() {
  // A failed open leaves all three unset, so Open may be called again after a failure but not
  // after a success.
  if (fd_ >= 0 || replacement_ || inPlace_)
    return EBUSY;
  ResolvedTarget resolved;
  if (const int error = ResolveTarget(target_, resolved); error != 0)
    return error;
  if (resolved.descriptor >= 0) {
    const int flags = ::fcntl(resolved.descriptor, F_GETFL);
    // O_RDONLY is zero, not a bit to test for, hence the mask and comparison.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
      return EBADF;
    // owned_ stays empty here, so Finish leaves the process's own descriptor open.
    fd_ = resolved.descriptor;
    return 0;
  }
  // The zeroed st_nlink is what later tells that no file was found.
  struct stat existing {};
  if (os::LinkStatusOf(resolved.path.c_str(), existing) == 0) {
    if (S_ISDIR(existing.st_mode))
      return EISDIR;
    if (!S_ISREG(existing.st_mode))
      return OpenDevice(resolved.path);
    // Refused even for root, who passes every access check.
    if ((existing.st_mode & 0222) == 0 || os::CheckAccess(resolved.path.c_str(), W_OK) != 0)
      return EACCES;
    if (existing.st_nlink > 1)
      return OpenInPlace(resolved.path);
  }
  replacement_.emplace(resolved.path);
  const int error = replacement_->Open().errnoValue;
  const bool fileExists = existing.st_nlink > 0;
  // Only an existing file has an inode to rewrite; for a new name the permission error stands.
  if (error != 0 && fileExists && (error == EPERM || error == EACCES)) {
    replacement_.reset();
    return OpenInPlace(resolved.path);
  }
  if (error != 0)
    replacement_.reset();
  return error;
}

FileError OutputFile::Write(std::string_view bytes) {
  if (replacement_)
    return Failure(replacement_->Write(bytes).errnoValue);
  if (inPlace_)
    return inPlace_->Write(bytes);
  // After a failed write nothing more is sent, so later bytes can't follow a gap.
  if (error_ != 0)
    return Failure(error_);
  if (fd_ < 0)
    return Failure(EBADF);
  error_ = os::WriteAll(fd_, bytes);
  return Failure(error_);
}

FileError OutputFile::Commit() {
  if (replacement_)
    return Failure(replacement_->Commit().errnoValue);
  if (inPlace_)
    return inPlace_->Commit();
  return Failure(Finish());
}

int OutputFile::Finish() {
  if (fd_ < 0)
    return error_ != 0 ? error_ : EBADF;
  if (owned_.valid()) {
    // Cleared before the close, so that no later Write uses a number the system may have given to
    // another file. A second Commit then gets the first error, or EBADF if there was none.
    fd_ = -1;
    // close reports delayed write errors on some file systems (NFS).
    if (const int closed = owned_.Close(); closed != 0 && error_ == 0)
      error_ = closed;
  }
  return error_;
}

FileError OutputFile::Failure(int errnoValue) const {
  return errnoValue == 0 ? FileError{} : FileErrorFromErrno(errnoValue, target_.string(), true);
}

}  // namespace skerrivel
