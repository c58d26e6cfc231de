// Append-only byte storage for table rows: one growing region, so growing never copies old rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/growable_region.h"

namespace skerrivel {

class RowArena {
 public:
  // Room for bytes; offset receives its address as a 64-bit offset for At().
  char* Allocate(std::size_t bytes, std::uint64_t& offset) {
    region_.Commit(used_ + bytes);
    offset = used_;
    char* p = region_.data() + used_;
    used_ += bytes;
    return p;
  }
  const char* At(std::uint64_t offset) const { return region_.data() + offset; }
  std::size_t CapacityBytes() const { return region_.committed(); }

 private:
  GrowableRegion region_;
  std::size_t used_ = 0;
};

}  // namespace skerrivel
