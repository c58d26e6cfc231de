/*
 * Keeps a moving stretch of the input as a queue of strings, added to at the back, dropped from
 * the front and addressed by offsets from the input's start.
 */
#include "engine/input/compressed_window.h"

#include <algorithm>

namespace skerrivel {

void CompressedWindow::Append(std::string_view bytes) {
  if (bytes.empty())
    return;
  pieces_.emplace_back(bytes);
  size_ += bytes.size();
}

void CompressedWindow::DropBefore(std::uint64_t offset) {
  // An offset past End() empties the window and leaves begin_ at that end.
  while (begin_ < offset && !pieces_.empty()) {
    const std::size_t left = pieces_.front().size() - frontDropped_;
    const std::size_t drop =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, offset - begin_));
    begin_ += drop;
    size_ -= drop;
    frontDropped_ += drop;
    if (frontDropped_ == pieces_.front().size()) {
      pieces_.pop_front();
      frontDropped_ = 0;
    }
  }
}

std::string_view CompressedWindow::From(std::uint64_t offset) const {
  if (offset < begin_)
    return {};
  // Counted from the front piece's own start: begin_ 100, frontDropped_ 30 and offset 110 give 40.
  std::uint64_t skip = offset - begin_ + frontDropped_;
  for (const std::string& piece : pieces_) {
    if (skip < piece.size())
      return std::string_view(piece).substr(static_cast<std::size_t>(skip));
    skip -= piece.size();
  }
  return {};
}

std::string CompressedWindow::Copy(std::uint64_t from, std::uint64_t to) const {
  std::string bytes;
  while (from < to) {
    const std::string_view part = From(from).substr(0, static_cast<std::size_t>(to - from));
    // A from before begin_ gives an empty result, even when later bytes are kept.
    if (part.empty())
      break;  // not kept
    bytes.append(part);
    from += part.size();
  }
  return bytes;
}

}  // namespace skerrivel
