// Record cutting: where records start, what each value holds, and how the text's end is handled.
#include "engine/scan/pick_up.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::RowList;
using testing::Rows;
using testing::Scan;

struct CuttingCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string text;
  RowList rows;
};

const std::string k99(99, 'x');

std::vector<CuttingCase> CuttingCases() {
  const std::vector<std::pair<std::string, std::string>> ab = {{"A=", ";"}, {"B=", ";"}};
  return {
      {"KeyOneAtStartMakesNoEmptyRecord", ab, "A=1;B=2;", {{"1", "2"}}},
      {"TextBeforeFirstRecordIsARecord", ab, "B=x;A=1;B=2;", {{"", "x"}, {"1", "2"}}},
      {"BeginInsideOpenValueIsValueBytes", ab, "A=1;B=xA=2;A=3;", {{"1", "xA=2"}, {"3", ""}}},
      {"OnlyOwnEndStringClosesValue", {{"A=", ";"}, {"B=", ","}}, "A=1,B=2;", {{"1,B=2", ""}}},
      {"KeyOnePrefixOfKeyTwoWins", {{"AB", ";"}, {"ABC", ";"}}, "ABCD;", {{"CD", ""}}},
      {"SameKeyTwiceAppends", ab, "A=1;B=x;B=y;", {{"1", "xy"}}},
      {"AllEmptyRecordMakesNoRow", ab, "A=;A=1;", {{"1", ""}}},
      {"LfEndKeepsCrOnCrLfFile", {{"k=", "\n"}}, "k=a\r\nk=b\r\n", {{"a\r"}, {"b\r"}}},
      {"CrEndSkipsLfAsIdleText", {{"k=", "\r"}}, "k=a\r\nk=b\r\n", {{"a"}, {"b"}}},
      {"CrLfEndOnLfFileNeverEnds", {{"k=", "\r\n"}}, "k=a\nk=b\n", {{"a\nk=b\n"}}},
      {"EndStringCutOffByEndOfText", {{"A=", ";;"}}, "A=abc;", {{"abc"}}},
      {"EmptyEndStringRunsToEnd", {{"A=", ""}}, "A=abcA=def", {{"abcA=def"}}},
      {"ValueOf99BytesStaysWhole", ab, "A=" + k99 + ";B=z;", {{k99, "z"}}},
      {"BytesPast99DroppedUntilEnd", ab, "A=" + k99 + "yyyy;B=z;", {{k99, "z"}}},
      {"UnusedKeyTwoLeavesNoGap", {{"A=", ";"}, {"", ""}, {"C=", ";"}}, "A=1;C=3;", {{"1", "3"}}},
      {"ZeroByteEndsTheShownValue", ab, std::string("A=a\0b;B=c;", 10), {{"a", "c"}}},
      {"LeadingZeroByteCountsAsEmpty", ab, std::string("A=\0b;A=1;", 9), {{"1", ""}}},
      {"BeginCutOffAtEndOpensNothingVisible", ab, "A=1;B", {{"1", ""}}},
      {"MatchAcrossDoubleByteCharacter", {{"\x82\xA0", ";"}}, "\x81\x82\xA0z;", {{"z"}}},
      {"NoKeyOneNothingButTail", {{"", ""}, {"B=", ";"}}, "B=1;B=2;", {{"12"}}},
  };
}

void PrintTo(const CuttingCase& c, std::ostream* os) {
  *os << c.name;
}

class CuttingTest : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(CuttingTest, RowsMatch) {
  const CuttingCase& c = GetParam();
  const Rule rule = MakeRule(c.keys);
  EXPECT_EQ(Rows(Scan(rule, c.text)), c.rows);
  // Reading a byte at a time puts a chunk boundary inside every begin and end string.
  for (std::size_t maxRead : {1u, 2u, 3u, 7u}) {
    EXPECT_EQ(Rows(Scan(rule, c.text, {}, CodePage(), maxRead)), c.rows) << "maxRead " << maxRead;
  }
}

INSTANTIATE_TEST_SUITE_P(Scanner, CuttingTest, ::testing::ValuesIn(CuttingCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// In EUC-JP every byte of a two-byte character lies in 0xA1-0xFE, so a begin string could match
// from the second byte of one character into the next: it counts only where a character starts.
// (Ａ is 0xA3 0xC1, Ｂ 0xA3 0xC2, あ 0xA4 0xA2, 。 0xA1 0xA3; the begin string is 0xC1 0xA3.)
TEST(ScanRecords, EucJpBeginStringsMatchOnlyWhereACharacterStarts) {
  const std::string begin = "\xC1\xA3";
  const std::vector<CuttingCase> cases = {
      {"SecondByteOfACharacter", {{begin, "\n"}}, "x\xA3\xC1\xA3\xC2\n", {}},
      {"AfterAscii", {{begin, "\n"}}, "x\xC1\xA3v\n", {{"v"}}},
      {"AfterHalfWidthKana", {{begin, "\n"}}, "\x8E\xB1\xC1\xA3v\n", {{"v"}}},
      {"InsideAThreeByteCharacter", {{begin, "\n"}}, "\x8F\xA3\xC1\xA3\xC2\n", {}},
      {"AfterAThreeByteCharacter", {{begin, "\n"}}, "\x8F\xB0\xA1\xC1\xA3v\n", {{"v"}}},
      {"CountedFromTheLastBeginString",
       {{begin, "\xA1\xA3"}},
       begin + "\xA4\xA2\xA1\xA3\xA3\xC1\xA3\xC2" + begin + "\xA4\xA2",
       {{"\xA4\xA2"}, {"\xA4\xA2"}}},
      {"AsciiBeginStringsAnywhere", {{"k=", "\n"}}, "\xA4k=v\n", {{"v"}}},
  };
  const CodePage euc(CodePageId::kEucJp);
  for (const CuttingCase& c : cases) {
    const Rule rule = MakeRule(c.keys);
    for (std::size_t maxRead : {SIZE_MAX, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      EXPECT_EQ(Rows(Scan(rule, c.text, {}, euc, maxRead)), c.rows)
          << c.name << ", maxRead " << maxRead;
    }
  }
  // Shift_JIS keeps matching byte for byte, across a character's two bytes.
  EXPECT_EQ(Rows(Scan(MakeRule({{begin, "\n"}}), "x\xA3\xC1\xA3\xC2\n")), (RowList{{"\xC2"}}));
}

TEST(ScanRecords, LoadedTextFollowsTheFirstByte) {
  const Rule rule = MakeRule({{"A=", ";"}});
  struct Case {
    std::string text;
    bool loaded;
  };
  for (const Case& c :
       {Case{"", false}, Case{std::string("\0A=1;", 5), false}, Case{"xA=1;", true}}) {
    ResultTable table(TableColumns(rule, {}, CodePage()));
    testing::MemorySource source(c.text);
    const PickUpOutcome outcome = ScanRecords(source, rule, {}, CodePage(), table);
    EXPECT_EQ(outcome.status, RunStatus::kDone);
    EXPECT_EQ(outcome.textLoaded, c.loaded) << c.text.size();
    EXPECT_EQ(outcome.bytesRead, c.text.size());
  }
}

TEST(ScanRecords, ConditionsFilterBeforeGrouping) {
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", ";"}});
  SearchConditions conditions;
  conditions.group[KeyIndex{1}] = 1;
  conditions.Value(KeyIndex{0}, ConditionSlot{0}) = "keep";
  const std::string text = "A=keep;B=x;A=drop;B=x;A=keep;B=y;A=keep;B=x;";
  EXPECT_EQ(Rows(Scan(rule, text, conditions)), (RowList{{"x", "2"}, {"y", "1"}}));
}

TEST(ScanRecords, CancelLeavesNoRows) {
  const Rule rule = MakeRule({{"A=", ";"}});
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "A=" + std::to_string(i) + ";";
  // In one pass, and in parts at once.
  for (const std::uint64_t split : {std::uint64_t{0}, std::uint64_t{2000}}) {
    ResultTable table(TableColumns(rule, {}, CodePage()));
    testing::MemorySource source(text, {.readSizes = {100}});
    int calls = 0;
    const auto progress = [&](std::uint64_t, std::optional<std::uint64_t>) { return ++calls < 3; };
    const PickUpOutcome outcome =
        split == 0 ? ScanRecords(source, rule, {}, CodePage(), table, progress)
                   : ScanRecordsInParts(source, rule, {}, CodePage(), table,
                                        {split / 2, split, split + 700}, 3, progress);
    EXPECT_EQ(outcome.status, RunStatus::kCancelled) << split;
    EXPECT_EQ(table.RowCount(), 0u) << split;
  }
}

// A large text of known size is scanned in parts at once; a stream of unknown size cannot be,
// and is scanned in one pass. Both must give the same rows, counts and order.

TEST(ScanRecords, LargeTextsScannedInPartsGiveTheRowsOfOnePass) {
  std::string text;
  // Values of every length up to past the 99-byte cap, so records straddle chunk ends; just over
  // the size from which a text is cut into parts.
  for (int i = 0; text.size() < (std::size_t{65} << 20); ++i) {
    text += "A=k" + std::to_string(i % 1013) + std::string(static_cast<std::size_t>(i % 131), 'x');
    text += i % 5 == 0 ? "\r\n" : ";B=" + std::to_string(i % 7) + "\r\n";
  }
  const Rule rule = MakeRule({{"A=", "\r\n"}, {"B=", "\r\n"}});
  for (const bool grouping : {false, true}) {
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = grouping ? 1 : 0;
    conditions.group[KeyIndex{1}] = grouping ? 1 : 0;
    ResultTable twoParts(TableColumns(rule, conditions, CodePage()));
    testing::MemorySource bigFile = testing::MemorySource::Over(text, {.readSizes = {999983}});
    ScanRecords(bigFile, rule, conditions, CodePage(), twoParts);
    ResultTable sequential(TableColumns(rule, conditions, CodePage()));
    testing::MemorySource stream = testing::MemorySource::Over(text, {.sizeHint = false});
    ScanRecords(stream, rule, conditions, CodePage(), sequential);
    ASSERT_GT(sequential.RowCount(), grouping ? 1000u : 300000u);
    EXPECT_EQ(testing::DifferingRows(sequential, twoParts), "") << "grouping " << grouping;
  }
}

// Parts whose groups are many and nearly all new keep their later records to be grouped when
// appended; parts whose groups repeat count them. Either way: the groups, counts and order of one
// pass, with groups first met in any part met again in earlier and later parts.
TEST(ScanRecords, PartsOfManyGroupsGiveTheGroupsOfOnePass) {
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", "\n"}});
  SearchConditions conditions;
  conditions.group[KeyIndex{0}] = 1;
  conditions.group[KeyIndex{1}] = 1;
  constexpr int kRecords = 600000;
  // recordsPerGroup 1: every record a new group but every 16th, which repeats one from across
  // the text (ahead or behind); 3: each group three times in a row.
  for (const int recordsPerGroup : {1, 3}) {
    std::string text;
    for (int i = 0; i < kRecords; ++i) {
      const auto group = i % 16 == 15 ? std::int64_t{i} * 7919 % kRecords : i / recordsPerGroup;
      text += "A=g" + std::to_string(group) + ";B=" + std::to_string(group % 5) + "\n";
    }
    testing::MemorySource stream = testing::MemorySource::Over(text, {.sizeHint = false});
    const testing::ScanResult onePass = testing::ScanSource(stream, rule, conditions);
    ASSERT_GT(onePass.table.RowCount(), kRecords / 4);
    const std::vector<std::uint64_t> cuts = {text.size() / 4, text.size() / 2 + 13,
                                             text.size() * 3 / 4 + 5};
    for (const unsigned threads : {2u, 4u}) {
      testing::MemorySource file = testing::MemorySource::Over(text, {.readSizes = {65521}});
      ResultTable parted(TableColumns(rule, conditions, CodePage()));
      const PickUpOutcome outcome =
          ScanRecordsInParts(file, rule, conditions, CodePage(), parted, cuts, threads);
      EXPECT_EQ(outcome.status, RunStatus::kDone);
      EXPECT_EQ(outcome.recordsFound, static_cast<std::uint64_t>(kRecords));
      EXPECT_EQ(testing::DifferingRows(onePass.table, parted), "")
          << recordsPerGroup << " records per group, " << threads << " threads";
    }
  }
}

// A file is read in two parts at once through a second reader at its own position, also when the
// program was handed a descriptor already moved into the file (standard input redirected).
TEST(OpenFileSource, TwoPartsOfAFileGiveTheRowsOfOnePass) {
  testing::ScratchFolder folder;
  std::string text;
  // More than two read chunks, so that a first part that stops early is seen to do so.
  for (int i = 0; text.size() < (std::size_t{12} << 20); ++i)
    text += "A=" + std::to_string(i % 97) + ";B=" + std::to_string(i) + "\r\n";
  const std::filesystem::path file = folder.Write("big.log", text);
  const Rule rule = MakeRule({{"A=", ";"}, {"B=", "\r\n"}});
  constexpr std::size_t kSkipped = 7;
  for (const bool grouping : {false, true}) {
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = grouping ? 1 : 0;
    const RowList whole = Rows(Scan(rule, text, conditions));
    const RowList fromSkipped = Rows(Scan(rule, text.substr(kSkipped), conditions));
    for (const std::uint64_t split : {std::uint64_t{3}, text.size() / 2, text.size() - 5}) {
      std::unique_ptr<ByteSource> named = OpenFileSource(file.string(), {}).source;
      ASSERT_NE(named, nullptr);
      ResultTable table(TableColumns(rule, conditions, CodePage()));
      ScanRecordsInParts(*named, rule, conditions, CodePage(), table, {split}, 2);
      EXPECT_EQ(testing::DifferingRows(whole, Rows(table)), "")
          << "grouping " << grouping << ", split " << split;

      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::lseek(fd, kSkipped, SEEK_SET), static_cast<off_t>(kSkipped));
      std::unique_ptr<ByteSource> handed = DescriptorSource(fd, "-");
      ResultTable fromDescriptor(TableColumns(rule, conditions, CodePage()));
      ScanRecordsInParts(*handed, rule, conditions, CodePage(), fromDescriptor, {split}, 2);
      handed.reset();
      // The first part read only up to where the second part's rows took over.
      if (split < text.size() / 2 + 1) {
        EXPECT_LT(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(text.size())) << split;
      }
      ::close(fd);
      EXPECT_EQ(testing::DifferingRows(fromSkipped, Rows(fromDescriptor)), "")
          << "descriptor, grouping " << grouping << ", split " << split;
    }
  }
}

TEST(OpenFileSource, MissingFileAndFolderGiveTheirMessages) {
  const OpenedSource missing = OpenFileSource("/no/such/file", {});
  EXPECT_EQ(missing.source, nullptr);
  EXPECT_EQ(missing.error.kind, FileErrorKind::kNotFound);
  EXPECT_EQ(FileErrorMessage(missing.error), "/no/such/file が見つかりませんでした。");
  const OpenedSource folder = OpenFileSource("/tmp", {});
  EXPECT_EQ(folder.source, nullptr);
  EXPECT_EQ(folder.error.kind, FileErrorKind::kAccessDenied);
  EXPECT_EQ(FileErrorMessage(folder.error), "/tmp へのアクセスは拒否されました。");
}

}  // namespace
}  // namespace skerrivel
