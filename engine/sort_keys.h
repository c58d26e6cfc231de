// Fixed-width sort keys that order texts as MbcsCompare does, so most comparisons are one integer
// comparison.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/code_page.h"

namespace skerrivel {

struct SortEntry {
  std::uint64_t key = 0;
  std::uint64_t item = 0;
};

// The first characters of text packed so that a < b between keys implies MbcsCompare(a, b) < 0,
// and different MbcsCompare results never give keys in the other order. Equal keys need the full
// comparison.
inline std::uint64_t SortPrefixKey(std::string_view text, const CodePage& codePage) {
  std::uint64_t key = 0;
  int bitsLeft = 64;
  std::size_t i = 0;
  if (codePage.id() == CodePageId::kUtf8) {
    // Plain byte order: eight bytes.
    while (bitsLeft > 0 && i < text.size() && text[i] != 0) {
      bitsLeft -= 8;
      key |= std::uint64_t{static_cast<unsigned char>(text[i++])} << bitsLeft;
    }
    return key;
  }
  // One 16-bit unit per character: a byte b as b, a double-byte character as lead * 256 + trail.
  while (bitsLeft > 0 && i < text.size() && text[i] != 0) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned value = byte;
    if (codePage.IsLeadByte(byte)) {
      if (i + 1 >= text.size() || text[i + 1] == 0)
        break;
      value = byte * 256u + static_cast<unsigned char>(text[i + 1]);
      i += 2;
    } else {
      ++i;
    }
    bitsLeft -= 16;
    key |= std::uint64_t{value} << bitsLeft;
  }
  return key;
}

}  // namespace skerrivel
