// Append-only byte storage for table rows: fixed-size blocks, so growing never copies old rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace skerrivel {

class RowArena {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

  // Room for bytes (at most kBlockBytes) that never straddles two blocks; offset receives its
  // address as a 64-bit offset for At().
  char* Allocate(std::size_t bytes, std::uint64_t& offset) {
    if (blocks_.empty() || used_ + bytes > kBlockBytes) {
      // Not zero-filled, so a small table touches only the pages its rows use.
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      used_ = 0;
    }
    offset = (blocks_.size() - 1) * kBlockBytes + used_;
    char* p = blocks_.back().get() + used_;
    used_ += bytes;
    return p;
  }
  const char* At(std::uint64_t offset) const {
    return blocks_[offset / kBlockBytes].get() + offset % kBlockBytes;
  }
  std::size_t CapacityBytes() const { return blocks_.size() * kBlockBytes; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
};

}  // namespace skerrivel
