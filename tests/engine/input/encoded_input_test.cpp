// Inputs with a byte-order mark: UTF-8's skipped, UTF-16 (LE or BE) converted into the rule's code
// page as it is read; broken UTF-16 ends the text there, a character the code page lacks is a file
// error.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/byte_source.h"
#include "engine/input/input_decoding.h"
#include "engine/scan/pick_up.h"
#include "tests/kit/compress.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// UTF-8 text (well-formed) as UTF-16 with its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    points += c;
    i += length;
  }
  std::string out;
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  unit(0xFEFF);
  for (const char32_t c : points) {
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// Records with Japanese values, as UTF-8.
std::string JapaneseRecords(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "K=記録" + std::to_string(i) + ";V=値" + std::to_string(i % 5) + "\r\n";
  return text;
}

struct Decoded {
  std::string bytes;
  FileError error;
  FileError damage;
};

// What an input reads as in codePage, its raw bytes served in pieces of at most step.
Decoded Decode(const std::string& input, CodePageId codePage, std::size_t step = SIZE_MAX) {
  auto raw = std::make_unique<testing::MemorySource>(
      input, testing::MemorySourceOptions{.readSizes = {step}, .positionedReaders = false});
  OpenedSource opened = DecodeInput(std::move(raw), "u.txt", codePage);
  if (!opened.source)
    return {"", opened.error, {}};
  Decoded decoded;
  char buffer[1000];
  for (;;) {
    ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
    if (read.error) {
      decoded.error = std::move(read.error);
      return decoded;
    }
    if (read.bytes == 0) {
      decoded.damage = opened.source->Damage();
      return decoded;
    }
    decoded.bytes.append(buffer, read.bytes);
  }
}

// One UTF-16 unit in the byte order.
std::string Unit(std::uint16_t u, bool bigEndian) {
  const char high = static_cast<char>(u >> 8);
  const char low = static_cast<char>(u & 0xFF);
  return bigEndian ? std::string{high, low} : std::string{low, high};
}

TEST(EncodedInput, Utf16IsConvertedIntoTheCodePage) {
  // Enough for several reads of the converter, and a character outside the basic plane for UTF-8.
  const std::string utf8 = JapaneseRecords(20000) + "K=絵文字;V=😀\r\n";
  const std::string cp932 = *CodePage(CodePageId::kShiftJis).FromUtf8(JapaneseRecords(20000));
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    CodePageId codePage;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"into UTF-8", utf8, CodePageId::kUtf8, utf8},
      {"into Shift_JIS", JapaneseRecords(20000), CodePageId::kShiftJis, cp932},
      {"empty", "", CodePageId::kShiftJis, ""},
  };
  for (const Case& c : cases) {
    for (const bool bigEndian : {false, true}) {
      // Odd read sizes cut characters and surrogate pairs between reads.
      for (const std::size_t step : {SIZE_MAX, std::size_t{3}, std::size_t{4093}}) {
        const Decoded decoded = Decode(Utf16(c.text, bigEndian), c.codePage, step);
        EXPECT_FALSE(decoded.error) << c.name << ": " << FileErrorMessage(decoded.error);
        EXPECT_EQ(decoded.bytes, c.expected)
            << c.name << (bigEndian ? " BE" : " LE") << " step " << step;
      }
    }
  }
}

TEST(EncodedInput, SameRowsAsTheTextInTheCodePage) {
  const std::string utf8 = JapaneseRecords(3000);
  const Rule rule = testing::MakeRule({{"K=", ";"}, {"V=", "\r\n"}});
  for (const CodePageId id : {CodePageId::kShiftJis, CodePageId::kUtf8}) {
    const CodePage codePage(id);
    const std::string native = *codePage.FromUtf8(utf8);
    SearchConditions conditions;
    conditions.group[KeyIndex{1}] = 1;
    const ResultTable expected = testing::Scan(rule, native, conditions, codePage);
    for (const std::string& input : {Utf16(utf8, false), Utf16(utf8, true), kUtf8Mark + native,
                                     testing::Compressed(Compression::kGzip, Utf16(utf8, true))}) {
      auto raw = std::make_unique<testing::MemorySource>(input);
      OpenedSource opened = DecodeInput(std::move(raw), "u.txt", id);
      ASSERT_TRUE(opened.source);
      ResultTable table(TableColumns(rule, conditions, codePage));
      const PickUpOutcome outcome = ScanRecords(*opened.source, rule, conditions, codePage, table);
      EXPECT_EQ(outcome.status, RunStatus::kDone);
      EXPECT_EQ(testing::DifferingRows(expected, table), "") << static_cast<int>(id);
    }
  }
}

TEST(EncodedInput, Utf8MarkIsSkippedAndTheFileStillReadsInParts) {
  testing::ScratchFolder folder;
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i)
    text += "K=" + std::to_string(i % 101) + ";V=" + std::to_string(i) + "\r\n";
  const auto file = folder.Write("marked.log", kUtf8Mark + text);
  const Rule rule = testing::MakeRule({{"K=", ";"}, {"V=", "\r\n"}});
  const ResultTable expected = testing::Scan(rule, text);
  OpenedSource opened = OpenFileSource(file.string(), {});
  ASSERT_TRUE(opened.source);
  EXPECT_EQ(opened.source->SizeHint(), text.size());
  ASSERT_NE(opened.source->ReaderFrom(text.size() / 2), nullptr);
  ResultTable table(TableColumns(rule, {}, CodePage()));
  const PickUpOutcome outcome =
      ScanRecordsInParts(*opened.source, rule, {}, CodePage(), table, {text.size() / 2}, 2);
  EXPECT_EQ(outcome.status, RunStatus::kDone);
  EXPECT_EQ(outcome.bytesRead, text.size());
  EXPECT_EQ(testing::DifferingRows(expected, table), "");
  // Only a mark at the very start is one.
  EXPECT_EQ(Decode("K=1;" + kUtf8Mark, CodePageId::kUtf8).bytes, "K=1;" + kUtf8Mark);
}

// A stray byte at the end, half a surrogate pair: the text is the units before the fault, in
// either byte order and however the reads split them, and the fault is named with the file.
TEST(EncodedInput, BrokenUtf16EndsTheTextThere) {
  const std::string good = "K=a;V=b\r\n";
  for (const bool bigEndian : {false, true}) {
    const std::string units = Utf16(good, bigEndian);
    const std::string highHalf = Unit(0xD83D, bigEndian);
    const std::string lowHalf = Unit(0xDC00, bigEndian);
    struct Case {
      const char* name;
      std::string input;
      CodePageId codePage;
    };
    const std::vector<Case> cases = {
        {"one stray byte at the end", units + "K", CodePageId::kUtf8},
        {"a high half at the end", units + highHalf, CodePageId::kUtf8},
        {"a high half before a letter", units + highHalf + Unit('A', bigEndian) + units.substr(2),
         CodePageId::kUtf8},
        {"a low half alone", units + lowHalf + units.substr(2), CodePageId::kShiftJis},
        // The first fault counts, however the reads split the text.
        {"a lone half before a missing character",
         units + lowHalf + Utf16("K=€;", bigEndian).substr(2), CodePageId::kShiftJis},
    };
    for (const Case& c : cases) {
      for (const std::size_t step : {SIZE_MAX, std::size_t{1}, std::size_t{7}}) {
        const std::string where =
            std::string(c.name) + (bigEndian ? " BE" : " LE") + " step " + std::to_string(step);
        const Decoded decoded = Decode(c.input, c.codePage, step);
        EXPECT_FALSE(decoded.error) << where << ": " << FileErrorMessage(decoded.error);
        EXPECT_EQ(decoded.bytes, good) << where;
        EXPECT_EQ(decoded.damage.kind, FileErrorKind::kInvalidUtf16) << where;
        EXPECT_EQ(decoded.damage.path, "u.txt") << where;
      }
    }
  }
  EXPECT_EQ(FileErrorMessage({FileErrorKind::kInvalidUtf16, 0, "u.txt"}),
            "u.txt は途中から UTF-16 として正しくないため、その前までを読み込みました。");
}

// Compressed UTF-16 cut short: the fault is the compressed file's, and the text the units before
// it, a unit cut in half included in neither.
TEST(EncodedInput, CompressedUtf16CutShortNamesTheCut) {
  const std::string text = JapaneseRecords(20000);
  for (const bool bigEndian : {false, true}) {
    const std::string whole = testing::Compressed(Compression::kGzip, Utf16(text, bigEndian));
    const Decoded decoded = Decode(whole.substr(0, whole.size() / 2), CodePageId::kUtf8);
    EXPECT_FALSE(decoded.error) << FileErrorMessage(decoded.error);
    EXPECT_EQ(decoded.damage.kind, FileErrorKind::kCutShort);
    EXPECT_GT(decoded.bytes.size(), text.size() / 4);
    EXPECT_TRUE(text.starts_with(decoded.bytes)) << decoded.bytes.size();
  }
}

TEST(EncodedInput, MissingCharactersAreFileErrors) {
  struct Case {
    const char* name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"emoji in Shift_JIS", Utf16("K=😀;", false)},
      {"euro sign in Shift_JIS", Utf16("K=€;", true)},
      // The first fault counts, however the reads split the text.
      {"missing character before a lone half", Utf16("K=€;", false) + std::string("\x00\xDC", 2)},
  };
  for (const Case& c : cases) {
    for (const std::size_t step : {SIZE_MAX, std::size_t{1}}) {
      const Decoded decoded = Decode(c.input, CodePageId::kShiftJis, step);
      EXPECT_EQ(decoded.error.kind, FileErrorKind::kUnrepresentable) << c.name << " step " << step;
      EXPECT_EQ(decoded.error.path, "u.txt") << c.name;
    }
  }
  EXPECT_EQ(FileErrorMessage({FileErrorKind::kUnrepresentable, 0, "u.txt"}),
            "u.txt には設定された文字コードで表せない文字が含まれています。");
}

}  // namespace
}  // namespace skerrivel
