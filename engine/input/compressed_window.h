// The compressed bytes from where the text has reached to the last read, kept in the pieces they
// came in, so that a decoder can be started again anywhere in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace skerrivel {

class CompressedWindow {
 public:
  // Empty, its first byte to be the input's at offset.
  explicit CompressedWindow(std::uint64_t offset = 0) : begin_(offset) {}

  void Append(std::string_view bytes);
  // Forgets the bytes before offset (counted from the start of the input).
  void DropBefore(std::uint64_t offset);
  // The bytes kept from offset on that lie in one piece: empty at End().
  std::string_view From(std::uint64_t offset) const;
  // A copy of the bytes kept in [from, to), wherever the pieces split them.
  std::string Copy(std::uint64_t from, std::uint64_t to) const;
  std::uint64_t Begin() const { return begin_; }
  std::uint64_t End() const { return begin_ + size_; }
  std::size_t Size() const { return size_; }

 private:
  std::deque<std::string> pieces_;
  std::size_t frontDropped_ = 0;  // of pieces_.front()
  std::uint64_t begin_ = 0;       // the offset of the first byte kept
  std::size_t size_ = 0;
};

}  // namespace skerrivel
