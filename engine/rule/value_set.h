// The five values of the record being scanned, laid out for block reads (storage_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "engine/core/storage_layout.h"
#include "engine/rule/rule.h"

namespace skerrivel {

struct ValueSet {
  std::array<std::array<char, kValueMax>, kKeyCount> bytes{};
  std::array<std::size_t, kKeyCount> length{};

  // The value of a key as the rest of the program sees it: up to its first zero byte, as a
  // zero-terminated field would hold it.
  std::string_view Value(KeyIndex key) const {
    const auto k = static_cast<std::size_t>(key.value());
    const char* data = bytes[k].data();
    const void* zero = std::memchr(data, 0, length[k]);
    return {data,
            zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : length[k]};
  }
  bool AllEmpty() const {
    for (int k = 0; k < kKeyCount; ++k) {
      if (length[k] != 0 && bytes[k][0] != 0)
        return false;
    }
    return true;
  }
  void Clear() { length.fill(0); }
};

// The fields lie back to back from the start, and a block read of the last one ends inside the
// object (storage_layout.h, promise 1).
static_assert(std::is_standard_layout_v<ValueSet> && offsetof(ValueSet, bytes) == 0);
static_assert(sizeof(ValueSet::bytes) == kKeyCount * kValueMax);
static_assert(sizeof(ValueSet) >= (kKeyCount - 1) * kValueMax + kValueReadableBytes);

}  // namespace skerrivel
