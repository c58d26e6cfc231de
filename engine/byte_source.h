// Where the pick-up reads its text from: a file, standard input, or a test's reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/file_error.h"

namespace skerrivel {

// What one read gave: how many bytes (0 at the end of the text), or why it failed.
struct ReadOutcome {
  std::size_t bytes = 0;
  FileError error;
};

// Read in order, once. Used by one thread at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes of buffer.
  virtual ReadOutcome Read(char* buffer, std::size_t size) = 0;
  // The expected total, for progress; nullopt for streams.
  virtual std::optional<std::uint64_t> SizeHint() const = 0;
  // Another, independent reader of the same text from offset on, so that parts of a large text
  // can be read at once; nullptr when the source cannot be read out of order (streams).
  // It must not outlive this source. Called from other threads while this source is read.
  virtual std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t /*offset*/) const { return nullptr; }
};

struct OpenFileOptions {
  // Refuse FIFOs, sockets and devices (the window does; the batch command reads streams). When
  // false, opening a FIFO waits for its writer.
  bool regularFilesOnly = true;
};

// An opened source, or why it could not be opened (source is then null).
struct OpenedSource {
  std::unique_ptr<ByteSource> source;
  FileError error;
};

// Opens path for reading (POSIX open/fstat/read, 64-bit sizes). A folder is refused with the
// access-denied error; "-" is not special here.
OpenedSource OpenFileSource(const std::string& path, const OpenFileOptions& options);
// Reads an already open descriptor (standard input, a pipe); does not close it.
std::unique_ptr<ByteSource> DescriptorSource(int fd, std::string displayName);

}  // namespace skerrivel
