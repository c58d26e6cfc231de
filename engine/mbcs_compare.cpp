// The multibyte-aware comparison: double-byte characters count as one value above every byte.
#include "engine/mbcs_compare.h"

namespace skerrivel {
namespace {

// Reads the character at i, advancing i; 0 at the end of the text (or at a lone lead byte there).
unsigned NextCharacter(std::string_view text, std::size_t& i, const CodePage& codePage) {
  if (i >= text.size())
    return 0;
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte == 0)
    return 0;
  if (codePage.IsLeadByte(byte)) {
    if (i + 1 >= text.size() || text[i + 1] == 0)
      return 0;
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    i += 2;
    return byte * 256u + trail;
  }
  ++i;
  return byte;
}

}  // namespace

int MbcsCompare(std::string_view a, std::string_view b, const CodePage& codePage) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    const unsigned ca = NextCharacter(a, i, codePage);
    const unsigned cb = NextCharacter(b, j, codePage);
    if (ca != cb)
      return ca > cb ? 1 : -1;
    if (ca == 0)
      return 0;
  }
}

std::size_t ComparedLength(std::string_view text, const CodePage& codePage) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0)
      break;
    if (codePage.IsLeadByte(byte)) {
      if (i + 1 >= text.size() || text[i + 1] == 0)
        break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace skerrivel
