// The multibyte-aware comparison: double-byte characters count as one value above every byte.
#include "engine/text/mbcs_compare.h"

namespace skerrivel {
namespace {

// Whether the character that the lead byte at i begins is whole: every byte of it there and none
// of them zero. A cut-off character counts as the end of the text.
bool WholeCharacterAt(std::string_view text, std::size_t i, std::size_t length) {
  if (i + length > text.size())
    return false;
  for (std::size_t k = 1; k < length; ++k) {
    if (text[i + k] == 0)
      return false;
  }
  return true;
}

// Reads the character at i, advancing i; 0 at the end of the text (or at a cut-off character
// there). Shift_JIS: lead * 256 + trail. EUC-JP orders as Shift_JIS does what both can hold:
// single bytes, then half-width kana (0x8E, kana), then JIS X 0208 (lead * 256 + trail), then
// JIS X 0212 (0x8F and two bytes) after all of them.
unsigned NextCharacter(std::string_view text, std::size_t& i, const CodePage& codePage) {
  if (i >= text.size())
    return 0;
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte == 0)
    return 0;
  if (!codePage.IsLeadByte(byte)) {
    ++i;
    return byte;
  }
  const std::size_t length = codePage.CharacterLength(byte);
  if (!WholeCharacterAt(text, i, length))
    return 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned value = byte * 256u + at(1);
  if (codePage.id() == CodePageId::kEucJp) {
    if (byte == 0x8E)
      value = 0x100u + at(1);
    else if (byte == 0x8F)
      value = 0x10000u + at(1) * 256u + at(2);
  }
  i += length;
  return value;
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
      const std::size_t length = codePage.CharacterLength(byte);
      if (!WholeCharacterAt(text, i, length))
        break;
      i += length;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace skerrivel
