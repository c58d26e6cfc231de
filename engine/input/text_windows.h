// Hands a scanner the text chunk by chunk, each chunk preceded by the previous one's last bytes,
// so that no begin or end string is ever matched against a chunk boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/input/byte_source.h"

namespace skerrivel {

class TextWindows {
 public:
  // lookahead: the bytes a match may need beyond the last position scanned (the longest begin or
  // end string). start: the text offset of the source's first byte. Throws std::bad_alloc when
  // the buffers cannot be had.
  TextWindows(ByteSource& source, std::size_t lookahead, std::uint64_t start);

  // Reads the next chunk; the read's error when it failed (the window is then unchanged).
  FileError Next();
  // The window: data()[0, available()) in view, to be scanned up to limit(), which leaves the
  // lookahead unscanned unless the text ends here (atEnd(), limit() == available()).
  const char* data() const { return data_; }
  std::size_t available() const { return available_; }
  std::size_t limit() const { return limit_; }
  bool atEnd() const { return atEnd_; }
  // The text offset of data()[0].
  std::uint64_t windowStart() const { return windowStart_; }
  // The scan of this window stopped at stop (at or beyond limit()): the rest waits for the next.
  void Consumed(std::size_t stop);

  std::uint64_t bytesRead() const { return bytesRead_; }
  // The source's first byte, once read; nullopt while nothing is read or the text is empty.
  std::optional<char> firstByte() const { return firstByte_; }

 private:
  ByteSource& source_;
  std::size_t chunkBytes_;
  // At least lookahead_ bytes of room for the carried tail, then the chunk, on a page boundary.
  std::unique_ptr<char[]> buffer_;
  char* chunk_;
  std::size_t lookahead_;
  std::vector<char> tail_;
  std::size_t carried_ = 0;
  const char* data_ = nullptr;
  std::size_t available_ = 0;
  std::size_t limit_ = 0;
  bool atEnd_ = false;
  std::uint64_t start_;
  std::uint64_t windowStart_;
  std::uint64_t bytesRead_ = 0;
  std::optional<char> firstByte_;
};

}  // namespace skerrivel
