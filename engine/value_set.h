// The five values of the record being scanned.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/rule.h"

namespace skerrivel {

inline constexpr std::size_t kValueMax = 99;  // bytes of a value (100-byte field)

struct ValueSet {
  std::array<std::array<char, kValueMax>, kKeyCount> bytes{};
  std::array<std::size_t, kKeyCount> length{};

  // The value of key index k (0-based) as the rest of the program sees it: up to its first zero
  // byte, as a zero-terminated field would hold it.
  std::string_view Value(int k) const {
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

}  // namespace skerrivel
