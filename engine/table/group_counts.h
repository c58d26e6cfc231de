// The records each group of a table counts, 4 bytes per group: a run of ten million distinct
// values has ten million groups of one record, and 8-byte counts would be 40 MB more memory,
// touched for the first time as the table grows. A count that reaches 2^32 - 1 is kept aside at
// full width. Not thread-safe; owned by one ResultTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/core/growable_region.h"

namespace skerrivel {

class GroupCounts {
 public:
  void push_back(std::uint64_t count) {
    narrow_.push_back(0);
    Set(narrow_.size() - 1, count);
  }
  std::uint64_t operator[](std::uint64_t item) const {
    const std::uint32_t narrow = narrow_[item];
    return narrow != kAside ? narrow : aside_.at(item);
  }
  void Add(std::uint64_t item, std::uint64_t count) {
    std::uint32_t& narrow = narrow_[item];
    if (narrow != kAside && count < kAside - narrow)
      narrow += static_cast<std::uint32_t>(count);
    else
      Set(item, (*this)[item] + count);
  }
  void Set(std::uint64_t item, std::uint64_t count) {
    std::uint32_t& narrow = narrow_[item];
    if (count < kAside) {
      if (narrow == kAside)
        aside_.erase(item);
      narrow = static_cast<std::uint32_t>(count);
    } else {
      narrow = kAside;
      aside_[item] = count;
    }
  }
  // Makes room for n counts, the new ones zero, to be filled by position from several threads
  // at once (SetNarrow, each position by one thread); counts that do not fit in 32 bits are then
  // given with Set, on one thread.
  void Resize(std::size_t n) { narrow_.Resize(n); }
  static bool FitsNarrow(std::uint64_t count) { return count < kAside; }
  void SetNarrow(std::uint64_t item, std::uint64_t count) {
    narrow_[item] = static_cast<std::uint32_t>(count);
  }
  std::size_t size() const { return narrow_.size(); }
  // No counts, the memory kept.
  void Clear() {
    narrow_.Clear();
    aside_.clear();
  }
  // Where the item's count is read from, to fetch it ahead.
  const void* AddressOf(std::uint64_t item) const { return &narrow_[item]; }
  std::size_t CommittedBytes() const {
    return narrow_.CommittedBytes() + aside_.size() * (2 * sizeof(std::uint64_t) + 16);
  }

 private:
  static constexpr std::uint32_t kAside = UINT32_MAX;
  RegionArray<std::uint32_t> narrow_;
  std::unordered_map<std::uint64_t, std::uint64_t> aside_;  // item -> count, past 32 bits
};

}  // namespace skerrivel
