// The encoding warning for one input: when it is given, the encoding it names, and its wording.
#include "engine/input/encoding_warning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skerrivel {
namespace {

using Kind = EncodingWarning::Kind;

// 日本語のログ in EUC-JP: also valid Shift_JIS (as half-width kana and kanji), so only its byte
// patterns tell them apart.
const std::string kEucJp = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xED\xA5\xB0";
// Six two-byte characters, twelve bytes in all. Its first byte, 0x93, cannot start a character in
// EUC-JP or UTF-8, so reading it as either gives kInvalidBytes.
const std::string kShiftJis = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x8D\x83\x4F";  // 日本語のログ
// Also well-formed as Shift_JIS: the bytes E6 97 A5 of the first character read as the pair E6 97
// and the half-width kana A5. The Shift_JIS case for it therefore expects kKeyNotFound, with UTF-8
// as the guess.
const std::string kUtf8 = "日本語のログ";

struct Case {
  const char* name;
  std::string text;
  // Zero with non-empty, readable text is what brings kKeyNotFound; a positive count suppresses
  // it, but not kInvalidBytes.
  std::uint64_t records;
  CodePageId codePage;
  std::optional<Kind> kind;  // nullopt: no warning
  // nullopt means a warning that names no encoding. It is not compared when kind is nullopt.
  std::optional<TextEncoding> seemsToBe;
};

// The UTF-16 bytes of text, without a byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string out;
  // Goes by code unit, not character, so a surrogate pair would pass through as its two halves.
  // For 'u' (0x0075) the bytes are 75 00 in little-endian order and 00 75 in big-endian.
  for (const char16_t unit : text) {
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>(unit >> 8);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

TEST(EncodingWarning, GivenWhenTheRuleCannotReadTheText) {
  const auto sjis = CodePageId::kShiftJis;
  const auto euc = CodePageId::kEucJp;
  const auto utf8 = CodePageId::kUtf8;
  // The length must be given because the data holds zero bytes; without it the string would end
  // after seven bytes. "\x7F" stands in its own literal because the E of "ELF" is a hex digit and
  // would be taken into the escape. Keep the 30 in step with the bytes.
  const std::string binary(
      "\x7F"
      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\xF0\xFF"
      "\x01\x02\x03\x04",
      30);
  // Invalid bytes come before a missing key: kEucJp alone is valid Shift_JIS and gives
  // kKeyNotFound, but adding B0 FE gives kInvalidBytes, since FE starts no Shift_JIS character.
  // ASCII text as UTF-16 stays valid in the rule's code page because its zero bytes are valid
  // there, so those rows expect kKeyNotFound.
  const std::vector<Case> cases = {
      {"EmptyText", "", 0, sjis, std::nullopt, std::nullopt},
      {"AsciiWithRecords", "user=a\n", 3, sjis, std::nullopt, std::nullopt},
      {"AsciiWithoutRecords", "user=a\n", 0, sjis, Kind::kKeyNotFound, std::nullopt},
      {"AsciiWithoutRecordsInUtf8", "user=a\n", 0, utf8, Kind::kKeyNotFound, std::nullopt},
      {"ShiftJisReadAsShiftJis", kShiftJis, 2, sjis, std::nullopt, std::nullopt},
      {"ShiftJisWithoutRecords", kShiftJis, 0, sjis, Kind::kKeyNotFound, std::nullopt},
      {"ShiftJisReadAsEucJp", kShiftJis, 0, euc, Kind::kInvalidBytes, TextEncoding::kShiftJis},
      {"ShiftJisReadAsUtf8", kShiftJis, 0, utf8, Kind::kInvalidBytes, TextEncoding::kShiftJis},
      {"EucJpReadAsEucJp", kEucJp, 1, euc, std::nullopt, std::nullopt},
      {"EucJpValidAsShiftJis", kEucJp, 0, sjis, Kind::kKeyNotFound, TextEncoding::kEucJp},
      {"EucJpInvalidAsShiftJis", kEucJp + "\xB0\xFE", 0, sjis, Kind::kInvalidBytes,
       TextEncoding::kEucJp},
      {"EucJpWithRecordsIsNotWarned", kEucJp, 4, sjis, std::nullopt, std::nullopt},
      {"Utf8ValidAsShiftJis", kUtf8, 0, sjis, Kind::kKeyNotFound, TextEncoding::kUtf8},
      {"Utf8ReadAsEucJp", kUtf8, 0, euc, Kind::kInvalidBytes, TextEncoding::kUtf8},
      {"Utf8ReadAsUtf8", kUtf8, 5, utf8, std::nullopt, std::nullopt},
      {"Utf16Le", Utf16(u"user=a\r\n", false), 0, sjis, Kind::kKeyNotFound, TextEncoding::kUtf16Le},
      {"Utf16Be", Utf16(u"user=a\r\n", true), 0, utf8, Kind::kKeyNotFound, TextEncoding::kUtf16Be},
      // U+3000 and U+4E00 leave their zero byte on the other side of the pair than ASCII does.
      {"Utf16LeJapaneseWithWideSpaces",
       Utf16(u"user=\u4E00\u3000id=7\u3000\u30ED\u30B0\r\n", false), 0, sjis, Kind::kInvalidBytes,
       TextEncoding::kUtf16Le},
      {"Utf16BeJapaneseWithWideSpaces", Utf16(u"user=\u4E00\u3000id=7\u3000\u30ED\u30B0\r\n", true),
       0, euc, Kind::kInvalidBytes, TextEncoding::kUtf16Be},
      {"Binary", binary, 0, sjis, Kind::kInvalidBytes, TextEncoding::kNotText},
      // One bad byte in Shift_JIS text: it is no other encoding either.
      {"MixedShiftJisAndABadByte", kShiftJis + "\xFF" + kShiftJis, 9, sjis, Kind::kInvalidBytes,
       std::nullopt},
      // The first bytes may end inside a character: that is not a fault.
      {"CutAtTheEndOfTheFirstBytes", kShiftJis + "\x93", 1, sjis, std::nullopt, std::nullopt},
      {"CutUtf8AtTheEnd", kUtf8 + "\xE6\x97", 1, utf8, std::nullopt, std::nullopt},
      {"CutEucJpThreeByteCharacter", kEucJp + "\x8F\xB0", 1, euc, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<EncodingWarning> warning =
        EncodingWarningFor("app.log", c.text, c.records, CodePage(c.codePage));
    // An ASSERT, because the lines below dereference both optionals: past this check and the
    // continue, each holds a value. A mismatch ends the test, so later rows do not run.
    ASSERT_EQ(warning.has_value(), c.kind.has_value()) << c.name;
    if (!warning)
      continue;
    EXPECT_EQ(warning->kind, *c.kind) << c.name;
    EXPECT_EQ(warning->seemsToBe, c.seemsToBe) << c.name;
    EXPECT_EQ(warning->path, "app.log") << c.name;
    // The code page reported is the rule's own, not the guess: Shift_JIS text read as UTF-8 has
    // kUtf8 here and kShiftJis in seemsToBe.
    EXPECT_EQ(warning->codePage, c.codePage) << c.name;
  }
}

TEST(EncodingWarning, TextNamesTheFileTheRuleAndTheGuess) {
  struct TextCase {
    EncodingWarning warning;
    std::string japanese;
    std::string english;
  };
  // The kind picks the first part of the message and the guess the second, which is left out for
  // nullopt. kNotText has its own ending instead of an encoding name, and only kInvalidBytes names
  // the rule's code page.
  const std::vector<TextCase> cases = {
      {{Kind::kInvalidBytes, "logs/app.log", CodePageId::kShiftJis, TextEncoding::kEucJp},
       "logs/app.log には Shift_JIS で読めないバイトがあります。文字コードは EUC-JP のようです。",
       "logs/app.log: holds bytes that are not valid Shift_JIS; it seems to be in EUC-JP"},
      {{Kind::kKeyNotFound, "a.txt", CodePageId::kEucJp, std::nullopt},
       "a.txt にはキー 1 の検索開始文字列が見つかりません。",
       "a.txt: key 1's begin string was not found"},
      {{Kind::kKeyNotFound, "b.txt", CodePageId::kShiftJis, TextEncoding::kUtf16Le},
       "b.txt にはキー 1 の検索開始文字列が見つかりません。文字コードは UTF-16LE のようです。",
       "b.txt: key 1's begin string was not found; it seems to be in UTF-16LE"},
      {{Kind::kInvalidBytes, "c.bin", CodePageId::kUtf8, TextEncoding::kNotText},
       "c.bin には UTF-8 で読めないバイトがあります。テキストファイルではないようです。",
       "c.bin: holds bytes that are not valid UTF-8; it does not seem to be text"},
      {{Kind::kKeyNotFound, "d.txt", CodePageId::kUtf8, TextEncoding::kShiftJis},
       "d.txt にはキー 1 の検索開始文字列が見つかりません。文字コードは Shift_JIS のようです。",
       "d.txt: key 1's begin string was not found; it seems to be in Shift_JIS"},
  };
  for (const TextCase& c : cases) {
    // The flag selects the language, true for Japanese. Each row has its own path, so the path
    // identifies a failing row.
    EXPECT_EQ(EncodingWarningText(c.warning, true), c.japanese) << c.warning.path;
    EXPECT_EQ(EncodingWarningText(c.warning, false), c.english) << c.warning.path;
  }
}

}  // namespace
}  // namespace skerrivel
