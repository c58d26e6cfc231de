// A file's sample: at most a few megabytes of it, decompressed and decoded, cut where a line ends,
// its code page told by its bytes; a file that cannot be read is named with its cause.
#include "engine/propose/rule_sample.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/compress.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

TEST(RuleSample, CodePageFromTheBytesAndTheFallbackForAscii) {
  struct Case {
    const char* name;
    std::string bytes;
    CodePageId expected;
    bool notText;
  };
  const Case cases[] = {
      {"Ascii", "id=1\n", CodePageId::kEucJp, false},
      {"Utf8", "名前=山田\n", CodePageId::kUtf8, false},
      {"ShiftJis", *CodePage(CodePageId::kShiftJis).FromUtf8("名前=山田\n"), CodePageId::kShiftJis,
       false},
      {"EucJp", *CodePage(CodePageId::kEucJp).FromUtf8("名前=山田です\n"), CodePageId::kEucJp,
       false},
      {"Utf16WithAMark", std::string("\xFF\xFEi\0d\0=\0\xB1\x5C\n\0", 12), CodePageId::kUtf8,
       false},
      {"Binary",
       std::string("\x7F"
                   "ELF\0\0\0\1\2\3\0\0\0\0\0\0\0\0",
                   18),
       CodePageId::kEucJp, true},
  };
  testing::ScratchFolder folder;
  for (const Case& c : cases) {
    const SampleOutcome read =
        ReadRuleSample(folder.Write(c.name, c.bytes).string(), CodePageId::kEucJp);
    ASSERT_FALSE(read.error) << c.name;
    EXPECT_EQ(read.sample.notText, c.notText) << c.name;
    if (!c.notText) {
      EXPECT_EQ(read.sample.codePage.id(), c.expected) << c.name;
    }
  }
  const SampleOutcome utf16 =
      ReadRuleSample(folder.Write("u16", cases[4].bytes).string(), CodePageId::kShiftJis);
  EXPECT_EQ(utf16.sample.text, "id=\xE5\xB2\xB1\n");
}

// Only the first bytes are read, up to the last line break in them; a line longer than the
// sample is cut where a character ends. A compressed file is sampled after decompression.
TEST(RuleSample, AtMostTheFirstBytesEndingWithALine) {
  testing::ScratchFolder folder;
  const std::string lines = "a=1\nb=2\ncc=3\n";
  EXPECT_EQ(
      ReadRuleSample(folder.Write("lines", lines).string(), CodePageId::kUtf8, 10).sample.text,
      "a=1\nb=2\n");
  EXPECT_EQ(
      ReadRuleSample(folder.Write("whole", lines).string(), CodePageId::kUtf8, 64).sample.text,
      lines);
  const std::string sjis = *CodePage(CodePageId::kShiftJis).FromUtf8("名前名前名前");
  EXPECT_EQ(
      ReadRuleSample(folder.Write("sjis", sjis).string(), CodePageId::kShiftJis, 5).sample.text,
      sjis.substr(0, 4));
  const std::string utf8 = "名前名前";
  EXPECT_EQ(ReadRuleSample(folder.Write("utf8", utf8).string(), CodePageId::kUtf8, 8).sample.text,
            utf8.substr(0, 6));
  std::string big;
  while (big.size() < 3 * kSampleBytes)
    big += "time=" + std::to_string(big.size()) + " level=INFO\n";
  const SampleOutcome gz =
      ReadRuleSample(folder.Write("big.gz", testing::Compressed(Compression::kGzip, big)).string(),
                     CodePageId::kUtf8);
  ASSERT_FALSE(gz.error);
  EXPECT_LE(gz.sample.text.size(), kSampleBytes);
  EXPECT_GT(gz.sample.text.size(), kSampleBytes - 64);
  EXPECT_EQ(gz.sample.text, big.substr(0, gz.sample.text.size()));
  EXPECT_EQ(gz.sample.text.back(), '\n');
}

TEST(RuleSample, AFileThatCannotBeReadIsNamed) {
  testing::ScratchFolder folder;
  const std::string missing = (folder.path() / "missing.log").string();
  const SampleOutcome read = ReadRuleSample(missing, CodePageId::kUtf8);
  EXPECT_EQ(read.error.kind, FileErrorKind::kNotFound);
  EXPECT_EQ(read.error.path, missing);
  EXPECT_EQ(ReadRuleSample(folder.path().string(), CodePageId::kUtf8).error.kind,
            FileErrorKind::kAccessDenied);
}

}  // namespace
}  // namespace skerrivel
