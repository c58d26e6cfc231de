// Validity per code page and the guess of a text's encoding from its first bytes.
#include "engine/text/encoding_guess.h"

namespace skerrivel {
namespace {

bool Between(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Whether text[i..] is the start of a UTF-8 sequence cut off by the end of the text.
bool CutUtf8Sequence(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = Between(lead, 0xC2, 0xDF)   ? 2
                             : Between(lead, 0xE0, 0xEF) ? 3
                             : Between(lead, 0xF0, 0xF4) ? 4
                                                         : 0;
  if (length == 0 || i + length <= text.size())
    return false;
  for (std::size_t k = i + 1; k < text.size(); ++k) {
    if (!Between(static_cast<unsigned char>(text[k]), 0x80, 0xBF))
      return false;
  }
  return true;
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0)
      return CutUtf8Sequence(text, i);
    i += length;
  }
  return true;
}

// Windows code page 932: single bytes below 0x80 and half-width kana 0xA1-0xDF; lead bytes
// 0x81-0x9F and 0xE0-0xFC with a trail byte 0x40-0x7E or 0x80-0xFC.
bool ValidShiftJis(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 || Between(byte, 0xA1, 0xDF))
      continue;
    if (!Between(byte, 0x81, 0x9F) && !Between(byte, 0xE0, 0xFC))
      return false;
    if (++i == text.size())
      return true;
    const auto trail = static_cast<unsigned char>(text[i]);
    if (!Between(trail, 0x40, 0x7E) && !Between(trail, 0x80, 0xFC))
      return false;
  }
  return true;
}

// EUC-JP: single bytes below 0x80; 0x8E and a kana 0xA1-0xDF; 0x8F and two bytes 0xA1-0xFE;
// two bytes 0xA1-0xFE.
bool ValidEucJp(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80)
      continue;
    std::size_t more = 1;
    unsigned char high = 0xFE;
    if (byte == 0x8E)
      high = 0xDF;
    else if (byte == 0x8F)
      more = 2;
    else if (!Between(byte, 0xA1, 0xFE))
      return false;
    for (; more > 0; --more) {
      if (++i == text.size())
        return true;
      if (!Between(static_cast<unsigned char>(text[i]), 0xA1, high))
        return false;
    }
  }
  return true;
}

// ASCII characters in UTF-16 leave a zero byte in every other place: the second of each pair in
// little-endian order, the first in big-endian. Some other characters leave one in the other
// place (U+3000, the ideographic space; U+4E00), so the other place need only hold fewer than half
// as many.
std::optional<TextEncoding> Utf16WithoutMark(std::string_view text) {
  const std::size_t pairs = text.size() / 2;
  std::size_t zeroSecond = 0;
  std::size_t zeroFirst = 0;
  for (std::size_t p = 0; p < pairs; ++p) {
    const bool first = text[2 * p] == 0;
    const bool second = text[2 * p + 1] == 0;
    zeroSecond += second && !first;
    zeroFirst += first && !second;
  }
  if (pairs < 2)
    return std::nullopt;
  if (zeroSecond * 2 >= pairs && zeroFirst * 2 < zeroSecond)
    return TextEncoding::kUtf16Le;
  if (zeroFirst * 2 >= pairs && zeroSecond * 2 < zeroFirst)
    return TextEncoding::kUtf16Be;
  return std::nullopt;
}

// Control bytes that no text file holds in number (tab, line breaks, form feed and escape
// excepted): more than one byte in twenty of them and the file is not text.
bool LooksBinary(std::string_view text) {
  std::size_t controls = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
        byte != '\v' && byte != 0x1B)
      ++controls;
  }
  return controls * 20 > text.size();
}

// Text valid both as EUC-JP and as Shift_JIS: EUC-JP when its two-byte characters are mostly
// what Japanese text is made of (punctuation, kana, the common kanji of JIS level 1). Shift_JIS
// half-width kana read as EUC-JP spread over every row instead.
bool MostlyCommonEucJp(std::string_view text) {
  std::size_t characters = 0;
  std::size_t common = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80)
      continue;
    if (byte == 0x8F) {
      i += 2;
      ++characters;
      continue;
    }
    ++characters;
    common += byte == 0xA1 || byte == 0xA4 || byte == 0xA5 || Between(byte, 0xB0, 0xCF);
    ++i;
  }
  return characters > 0 && common * 10 >= characters * 8;
}

}  // namespace

bool ValidInCodePage(std::string_view text, CodePageId codePage) {
  switch (codePage) {
    case CodePageId::kUtf8:
      return ValidUtf8(text);
    case CodePageId::kEucJp:
      return ValidEucJp(text);
    default:
      return ValidShiftJis(text);
  }
}

std::optional<TextEncoding> GuessEncoding(std::string_view text) {
  if (const std::optional<TextEncoding> utf16 = Utf16WithoutMark(text))
    return utf16;
  if (LooksBinary(text))
    return TextEncoding::kNotText;
  bool ascii = true;
  for (const char c : text)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii)
    return std::nullopt;
  // Shift_JIS and EUC-JP text is hardly ever valid UTF-8.
  if (ValidUtf8(text))
    return TextEncoding::kUtf8;
  const bool eucJp = ValidEucJp(text);
  const bool shiftJis = ValidShiftJis(text);
  if (eucJp && (!shiftJis || MostlyCommonEucJp(text)))
    return TextEncoding::kEucJp;
  if (shiftJis && !eucJp)
    return TextEncoding::kShiftJis;
  return std::nullopt;
}

}  // namespace skerrivel
