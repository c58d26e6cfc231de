// Append-only byte storage for table rows: one growing region, so growing never copies old rows.
// Another arena's regions can be taken over whole, so that rows filled elsewhere join without
// being copied. A row is its cells back to back, each a length byte and that many bytes; every
// row may be read kReadablePastRow bytes past its end (storage_layout.h, promise 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/growable_region.h"
#include "engine/storage_layout.h"

namespace skerrivel {

static_assert(kValueMax <= 0xFF, "a cell's length is one byte");

class RowArena {
 public:
  // Room for bytes; offset receives its address as a 64-bit offset for At().
  char* Allocate(std::size_t bytes, std::uint64_t& offset) {
    region_.Commit(used_ + bytes + kReadablePastRow);
    offset = used_;
    char* p = region_.data() + used_;
    used_ += bytes;
    return p;
  }
  const char* At(std::uint64_t offset) const {
    const std::uint64_t segment = offset >> kSegmentShift;
    const char* base = segment == 0 ? region_.data() : adopted_[segment - 1].data();
    return base + (offset & kLocalMask);
  }
  // Takes over other's memory (its own and what it adopted) and returns what to add to an offset
  // that other handed out to address the same bytes here. A few bytes are copied instead: a table
  // fed many small batches (a followed file) would otherwise keep a region for each, and each
  // region holds address space and at least one committed step of its own.
  std::uint64_t Adopt(RowArena&& other) {
    if (used_ == 0 && adopted_.empty()) {
      std::swap(region_, other.region_);
      std::swap(adopted_, other.adopted_);
      used_ = std::exchange(other.used_, 0);
      return 0;
    }
    if (other.adopted_.empty() && other.used_ <= kCopiedUpTo) {
      std::uint64_t offset = used_;
      if (other.used_ > 0)
        std::memcpy(Allocate(other.used_, offset), other.region_.data(), other.used_);
      other.used_ = 0;
      return offset;
    }
    const std::uint64_t shift = (adopted_.size() + 1) << kSegmentShift;
    adopted_.push_back(std::move(other.region_));
    for (GrowableRegion& region : other.adopted_)
      adopted_.push_back(std::move(region));
    other.adopted_.clear();
    other.used_ = 0;
    return shift;
  }
  std::size_t CapacityBytes() const {
    std::size_t bytes = region_.committed();
    for (const GrowableRegion& region : adopted_)
      bytes += region.committed();
    return bytes;
  }

  // Offsets below 2^48 address one region; the bits above say which.
  static constexpr int kSegmentShift = 48;
  static constexpr std::uint64_t kLocalMask = (std::uint64_t{1} << kSegmentShift) - 1;
  // Arenas up to this size are copied when adopted: a few milliseconds at most.
  static constexpr std::size_t kCopiedUpTo = std::size_t{16} << 20;

 private:
  GrowableRegion region_;
  std::size_t used_ = 0;
  std::vector<GrowableRegion> adopted_;
};

}  // namespace skerrivel
