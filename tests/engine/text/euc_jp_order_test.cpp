// EUC-JP's order for grouping and sorting: MbcsCompare against a comparison written the obvious
// way on generated texts, and against Shift_JIS's order for texts that both code pages hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/mbcs_compare.h"

namespace skerrivel {
namespace {

// A character as a reader of EUC-JP sees it: its kind, in the order a Japanese user expects
// (ASCII and other single bytes, half-width kana, JIS X 0208, JIS X 0212), and its bytes.
using Character = std::pair<int, std::vector<unsigned char>>;

std::vector<Character> Characters(const std::string& text) {
  std::vector<Character> characters;
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  // Whether n bytes from i are all there and none is zero.
  const auto whole = [&](std::size_t n) {
    if (i + n > text.size())
      return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (byte(i + k) == 0)
        return false;
    }
    return true;
  };
  while (i < text.size() && byte(i) != 0) {
    const unsigned char first = byte(i);
    int kind = 0;
    std::size_t size = 1;
    if (first == 0x8E) {
      kind = 1, size = 2;
    } else if (first >= 0xA1 && first <= 0xFE) {
      kind = 2, size = 2;
    } else if (first == 0x8F) {
      kind = 3, size = 3;
    }
    if (!whole(size))
      break;  // a character cut off ends the text
    characters.emplace_back(kind,
                            std::vector<unsigned char>(text.begin() + static_cast<long>(i),
                                                       text.begin() + static_cast<long>(i + size)));
    i += size;
  }
  return characters;
}

int ReferenceCompare(const std::string& a, const std::string& b) {
  const std::vector<Character> ca = Characters(a);
  const std::vector<Character> cb = Characters(b);
  if (ca == cb)
    return 0;
  return ca < cb ? -1 : 1;
}

// Texts of EUC-JP pieces, stray and cut-off lead bytes, zeros and random bytes.
std::string RandomEucJp(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"a",
                                                  "z",
                                                  "~",
                                                  "0",
                                                  "\x7F",
                                                  "\x80",
                                                  "\xA0",
                                                  "\xFF",  // single bytes
                                                  "\x8E\xB1",
                                                  "\x8E\xDF",
                                                  "\x8E\xA1",  // half-width kana
                                                  "\xA1\xA1",
                                                  "\xA4\xA2",
                                                  "\xA4\xA4",
                                                  "\xC6\xFC",
                                                  "\xFE\xFE",  // JIS X 0208
                                                  "\x8F\xA2\xB7",
                                                  "\x8F\xB0\xA1",
                                                  "\x8F\xF4\xFB",  // JIS X 0212 and IBM kanji
                                                  "\x8E",
                                                  "\x8F",
                                                  "\x8F\xB0",
                                                  "\xA4",
                                                  std::string(1, '\0')};
  std::string text;
  const std::size_t count = random() % 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (random() % 6 == 0)
      text += static_cast<char>(random() % 256);
    else
      text += pieces[random() % pieces.size()];
  }
  return text;
}

TEST(EucJpOrder, MbcsCompareMatchesTheReference) {
  const CodePage euc(CodePageId::kEucJp);
  std::mt19937 random(3);
  for (int i = 0; i < 50000; ++i) {
    const std::string a = RandomEucJp(random);
    // Every third pair shares a prefix, so that ties and near ties are common.
    const std::string b = i % 3 == 0 ? a.substr(0, random() % (a.size() + 1)) + RandomEucJp(random)
                                     : RandomEucJp(random);
    ASSERT_EQ(MbcsCompare(a, b, euc), ReferenceCompare(a, b))
        << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
    // Grouping counts on this: equal exactly when the compared prefixes are the same bytes.
    const bool samePrefix =
        a.substr(0, ComparedLength(a, euc)) == b.substr(0, ComparedLength(b, euc));
    ASSERT_EQ(samePrefix, MbcsCompare(a, b, euc) == 0) << ::testing::PrintToString(a);
  }
}

// A random character that EUC-JP and Shift_JIS both hold, as UTF-8: ASCII, half-width kana, or a
// JIS X 0208 character (rows 1 to 84, which CP932 holds at the same row and cell).
std::string RandomSharedCharacter(std::mt19937& random, const CodePage& euc, const CodePage& sjis) {
  for (;;) {
    std::string bytes;
    switch (random() % 3) {
      case 0:
        bytes = std::string(1, static_cast<char>(0x20 + random() % 0x5F));
        break;
      case 1:
        bytes = {'\x8E', static_cast<char>(0xA1 + random() % 0x3F)};
        break;
      default:
        bytes = {static_cast<char>(0xA1 + random() % 84), static_cast<char>(0xA1 + random() % 94)};
        break;
    }
    const std::string utf8 = euc.ToUtf8(bytes);
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos && sjis.FromUtf8(utf8))
      return utf8;
  }
}

TEST(EucJpOrder, SortsAsShiftJisDoesWhatBothHold) {
  const CodePage euc(CodePageId::kEucJp);
  const CodePage sjis(CodePageId::kShiftJis);
  std::mt19937 random(9);
  for (int i = 0; i < 20000; ++i) {
    std::string a;
    std::string b;
    const std::size_t shared = random() % 3;
    for (std::size_t k = 0; k < shared; ++k)
      a += RandomSharedCharacter(random, euc, sjis);
    b = a;
    for (std::size_t k = random() % 3; k > 0; --k)
      a += RandomSharedCharacter(random, euc, sjis);
    for (std::size_t k = random() % 3; k > 0; --k)
      b += RandomSharedCharacter(random, euc, sjis);
    const auto eucA = euc.FromUtf8(a), eucB = euc.FromUtf8(b);
    const auto sjisA = sjis.FromUtf8(a), sjisB = sjis.FromUtf8(b);
    ASSERT_TRUE(eucA && eucB && sjisA && sjisB) << a << " / " << b;
    ASSERT_EQ(MbcsCompare(*eucA, *eucB, euc), MbcsCompare(*sjisA, *sjisB, sjis))
        << a << " vs " << b;
  }
}

}  // namespace
}  // namespace skerrivel
