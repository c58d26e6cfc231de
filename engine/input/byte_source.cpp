// Reading files and descriptors: 64-bit sizes, each read through the retrying system module.
#include "engine/input/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/input/input_decoding.h"
#include "os/file_io.h"
#include "os/file_system.h"

namespace skerrivel {
namespace {

// A system read's result as the source's, its error naming the file.
ReadOutcome Counted(const os::ReadResult& read, const std::string& name) {
  if (read.error != 0)
    return {0, FileErrorFromErrno(read.error, name, false)};
  return {read.bytes, {}};
}

// Reads a regular file's descriptor at its own position with pread, leaving the descriptor's
// position to the reader that owns it.
class PositionedByteSource : public ByteSource {
 public:
  PositionedByteSource(int fd, const std::string& name, std::uint64_t position,
                       std::optional<std::uint64_t> size)
      : fd_(fd), name_(name), position_(position), size_(size) {}

  ReadOutcome Read(char* buffer, std::size_t size) override {
    ReadOutcome read = Counted(os::ReadSomeAt(fd_, buffer, size, position_), name_);
    position_ += read.bytes;
    return read;
  }
  std::optional<std::uint64_t> SizeHint() const override { return size_; }

 private:
  int fd_;
  const std::string& name_;
  std::uint64_t position_;
  std::optional<std::uint64_t> size_;
};

class DescriptorByteSource : public ByteSource {
 public:
  // start is the descriptor's position when reading began, for a regular file (size known).
  // owned is invalid when the descriptor belongs to the caller.
  DescriptorByteSource(int fd, os::Descriptor owned, std::string name,
                       std::optional<std::uint64_t> size, std::uint64_t start = 0)
      : fd_(fd), owned_(std::move(owned)), name_(std::move(name)), size_(size), start_(start) {}

  ReadOutcome Read(char* buffer, std::size_t size) override {
    return Counted(os::ReadSome(fd_, buffer, size), name_);
  }
  std::optional<std::uint64_t> SizeHint() const override { return size_; }
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override {
    if (!size_)
      return nullptr;
    return std::make_unique<PositionedByteSource>(fd_, name_, start_ + offset,
                                                  *size_ - std::min(offset, *size_));
  }

 private:
  int fd_;
  os::Descriptor owned_;
  std::string name_;
  std::optional<std::uint64_t> size_;  // known for regular files only
  std::uint64_t start_;
};

}  // namespace

OpenedSource OpenFileSource(const std::string& path, const OpenFileOptions& options) {
  const auto failed = [&path](int errnoValue) {
    return OpenedSource{nullptr, FileErrorFromErrno(errnoValue, path, false)};
  };
  if (path.empty())
    return failed(ENOENT);
  // Where only regular files will do, O_NONBLOCK keeps a FIFO without a writer from blocking the
  // open (it is refused below). Otherwise a FIFO is opened once, waiting for its writer, as cat
  // does: a second open would wait forever for a writer that has already come and gone.
  const int waitFlag = options.regularFilesOnly ? O_NONBLOCK : 0;
  os::Opened opened = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | waitFlag);
  if (opened.error != 0)
    return failed(opened.error);
  const int fd = opened.descriptor.get();
  struct stat info {};
  if (const int error = os::StatusOf(fd, info); error != 0)
    return failed(error);
  if (S_ISDIR(info.st_mode))
    return failed(EISDIR);
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && options.regularFilesOnly)
    return {nullptr, FileError{FileErrorKind::kNotRegularFile, 0, path}};
  if (waitFlag != 0)
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (regular)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::optional<std::uint64_t> size;
  if (regular)
    size = static_cast<std::uint64_t>(info.st_size);
  auto raw = std::make_unique<DescriptorByteSource>(fd, std::move(opened.descriptor), path, size);
  if (options.storedBytes)
    return {std::move(raw), {}};
  return DecodeInput(std::move(raw), path, options.codePage);
}

std::unique_ptr<ByteSource> DescriptorSource(int fd, std::string displayName, CodePageId codePage) {
  struct stat info {};
  std::unique_ptr<ByteSource> raw;
  std::uint64_t position = 0;
  if (os::StatusOf(fd, info) == 0 && S_ISREG(info.st_mode) && os::PositionOf(fd, position) == 0) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (position <= size) {
      raw = std::make_unique<DescriptorByteSource>(fd, os::Descriptor(), displayName,
                                                   size - position, position);
    }
  }
  if (!raw)
    raw = std::make_unique<DescriptorByteSource>(fd, os::Descriptor(), displayName, std::nullopt);
  OpenedSource decoded = DecodeInput(std::move(raw), displayName, codePage);
  if (!decoded.source)
    return FailingSource(std::move(decoded.error));
  return std::move(decoded.source);
}

}  // namespace skerrivel
