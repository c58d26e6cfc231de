// Chunked windows over the text with the previous chunk's tail carried in front.
#include "engine/text_windows.h"

#include <algorithm>
#include <cstring>

namespace skerrivel {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{8} << 20;
constexpr std::size_t kSmallChunkBytes = std::size_t{64} << 10;
// Below this a second thread costs more than the copying it hides.
constexpr std::uint64_t kReadAheadMinimum = std::uint64_t{32} << 20;

}  // namespace

TextWindows::TextWindows(ByteSource& source, std::size_t lookahead, std::uint64_t start)
    : lookahead_(lookahead), tail_(lookahead + 1), start_(start), windowStart_(start) {
  // A text known to be small gets a small buffer (one that grows meanwhile is read in more
  // pieces).
  const std::optional<std::uint64_t> total = source.SizeHint();
  const std::size_t chunkBytes = total ? static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                             *total + 1, kSmallChunkBytes, kChunkBytes))
                                       : kChunkBytes;
  // Big files are read one chunk ahead on another thread; the scan stays on the caller's.
  const bool readAhead = total && *total >= kReadAheadMinimum;
  reader_.emplace(source, chunkBytes, lookahead, readAhead);
}

bool TextWindows::Next(FileError& error) {
  const Chunk chunk = reader_->Next(error);
  if (chunk.size < 0)
    return false;
  const auto n = static_cast<std::size_t>(chunk.size);
  atEnd_ = n == 0;
  if (n > 0 && !firstByte_ && bytesRead_ == 0)
    firstByte_ = chunk.data[0];
  windowStart_ = start_ + bytesRead_ - carried_;
  bytesRead_ += n;
  // The chunk reader leaves room in front of each chunk for the carried bytes.
  char* data = chunk.data - carried_;
  std::memcpy(data, tail_.data(), carried_);
  data_ = data;
  available_ = carried_ + n;
  limit_ = atEnd_ ? available_ : (available_ > lookahead_ ? available_ - lookahead_ : 0);
  return true;
}

void TextWindows::Consumed(std::size_t stop) {
  stop = std::min(stop, available_);
  carried_ = available_ - stop;
  std::memcpy(tail_.data(), data_ + stop, carried_);
}

}  // namespace skerrivel
