// Chunked windows over the text with the previous chunk's tail carried in front.
#include "engine/input/text_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace skerrivel {
namespace {

// Small enough that what a read just copied in is still in the core's cache when it is scanned
// (much larger chunks read ahead on another thread were slower).
constexpr std::size_t kChunkBytes = std::size_t{512} << 10;
constexpr std::size_t kSmallChunkBytes = std::size_t{64} << 10;
// Reads land on a page boundary: the kernel's copy into a buffer just past the carried bytes,
// never on a 64-byte boundary, took longer. (The buffer is taken a page larger rather than
// aligned by the allocator, which was many times slower for the many small texts of a run.)
constexpr std::size_t kChunkAlignment = 4096;

char* ChunkIn(char* buffer, std::size_t room) {
  const auto at = reinterpret_cast<std::uintptr_t>(buffer + room);
  return buffer + room + (kChunkAlignment - at % kChunkAlignment) % kChunkAlignment;
}

}  // namespace

TextWindows::TextWindows(ByteSource& source, std::size_t lookahead, std::uint64_t start)
    : source_(source),
      // A text known to be small gets a small buffer (one that grows meanwhile is read in more
      // pieces).
      chunkBytes_(source.SizeHint() ? static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                          *source.SizeHint() + 1, kSmallChunkBytes, kChunkBytes))
                                    : kChunkBytes),
      // Not zero-filled: only the pages a read fills are touched.
      buffer_(std::make_unique_for_overwrite<char[]>(lookahead + kChunkAlignment + chunkBytes_)),
      chunk_(ChunkIn(buffer_.get(), lookahead)),
      lookahead_(lookahead),
      tail_(lookahead + 1),
      start_(start),
      windowStart_(start) {}

FileError TextWindows::Next() {
  // A source that holds the text in memory of its own lends it, the carried bytes already in
  // front of it: the copy into the chunk is saved.
  char* chunk = chunk_;
  std::size_t n = 0;
  bool carriedInFront = false;
  if (std::optional<LentBytes> lent = source_.Lend(lookahead_)) {
    if (lent->error)
      return std::move(lent->error);
    // At the end nothing is lent: the carried bytes stay in the own buffer.
    if (lent->bytes > 0) {
      chunk = lent->data;
      carriedInFront = true;
    }
    n = lent->bytes;
  } else {
    ReadOutcome read = source_.Read(chunk, chunkBytes_);
    if (read.error)
      return std::move(read.error);
    n = read.bytes;
  }
  atEnd_ = n == 0;
  if (n > 0 && !firstByte_ && bytesRead_ == 0)
    firstByte_ = chunk[0];
  windowStart_ = start_ + bytesRead_ - carried_;
  bytesRead_ += n;
  // The carried bytes go in the room in front of the chunk (other readers may be reading the
  // lent bytes' room at once: it is never written).
  const char* data = chunk - carried_;
  if (!carriedInFront)
    std::memcpy(chunk_ - carried_, tail_.data(), carried_);
  data_ = data;
  available_ = carried_ + n;
  limit_ = atEnd_ ? available_ : (available_ > lookahead_ ? available_ - lookahead_ : 0);
  return {};
}

void TextWindows::Consumed(std::size_t stop) {
  stop = std::min(stop, available_);
  carried_ = available_ - stop;
  std::memcpy(tail_.data(), data_ + stop, carried_);
}

}  // namespace skerrivel
