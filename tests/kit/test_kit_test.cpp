// The test kit itself: a fault in the memory source or the row report would hide faults elsewhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

// Checks the kit against results written out by hand. ReadAll drains a source into a list of Read
// entries, which the memory source tests compare with the expected reads, so that the sizes and
// the way the text ends are checked along with the bytes. The row report is compared as literal
// text, and the scratch folder by what is left once it is gone.
struct Read {
  std::int64_t result;
  std::string bytes;
};

// Every read until the end or an error, each asking for up to ask bytes.
std::vector<Read> ReadAll(ByteSource& source, std::size_t ask, FileError& error) {
  std::vector<Read> reads;
  // The limit lets a source that never ends fail the test instead of hanging it.
  for (int guard = 0; guard < 100; ++guard) {
    std::string buffer(ask, '\0');
    ReadOutcome read = source.Read(buffer.data(), ask);
    if (read.error) {
      error = std::move(read.error);
      // -1 marks the failed read; the error itself goes to the caller through the parameter.
      reads.push_back({-1, ""});
      break;
    }
    // The read of zero bytes is recorded too, so a list without a fault ends in {0, ""}.
    reads.push_back({static_cast<std::int64_t>(read.bytes), buffer.substr(0, read.bytes)});
    if (read.bytes == 0)
      break;
  }
  return reads;
}

TEST(MemorySource, ReadsFollowTheScheduleAndTheFaults) {
  struct Case {
    const char* name;
    testing::MemorySourceOptions options;
    std::size_t ask;
    std::vector<Read> reads;
    int errnoValue;
  };
  // In "schedule cycles" the sizes 3, 1, 3, 1 hand out eight bytes, and the next 3 finds only two
  // left. In "fails" the second read is cut from 4 bytes to 2 by offset 6, and the error comes
  // with the read after it.
  const std::vector<Case> cases = {
      {"all at once", {}, 100, {{10, "0123456789"}, {0, ""}}, 0},
      {"asked for less", {}, 4, {{4, "0123"}, {4, "4567"}, {2, "89"}, {0, ""}}, 0},
      {"schedule cycles",
       {.readSizes = {3, 1}},
       100,
       {{3, "012"}, {1, "3"}, {3, "456"}, {1, "7"}, {2, "89"}, {0, ""}},
       0},
      {"cut short", {.failAt = 5}, 100, {{5, "01234"}, {0, ""}}, 0},
      {"fails",
       {.readSizes = {4}, .failAt = 6, .failErrno = EIO},
       100,
       {{4, "0123"}, {2, "45"}, {-1, ""}},
       EIO},
  };
  for (const Case& c : cases) {
    testing::MemorySource source("0123456789", c.options);
    FileError error;
    const std::vector<Read> reads = ReadAll(source, c.ask, error);
    // Must end the test on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(reads.size(), c.reads.size()) << c.name;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].result, c.reads[i].result) << c.name << " read " << i;
      EXPECT_EQ(reads[i].bytes, c.reads[i].bytes) << c.name << " read " << i;
    }
    EXPECT_EQ(error.errnoValue, c.errnoValue) << c.name;
    if (c.errnoValue != 0) {
      EXPECT_EQ(error.path, "text.log") << c.name;
    }
  }
}

// Offsets are relative to the reader asked: 5 from a reader that began at 4 is offset 9 of the
// text, the last byte.
TEST(MemorySource, ReadersStartAtTheirOffsetAndMayBeBroken) {
  const std::string text = "0123456789";
  testing::MemorySource source =
      testing::MemorySource::Over(text, {.readSizes = {2}, .brokenReaderStarts = {7}});
  ASSERT_EQ(source.SizeHint(), 10u);

  FileError error;
  const auto reader = source.ReaderFrom(4);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->SizeHint(), 6u);
  const std::vector<Read> reads = ReadAll(*reader, 100, error);
  // Six bytes in reads of two, then the read that finds the end.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].bytes + reads[1].bytes + reads[2].bytes, "456789");
  // A reader of a reader counts from its own start.
  EXPECT_EQ(ReadAll(*reader->ReaderFrom(5), 100, error)[0].bytes, "9");

  // A sound reader from 7 would take three reads: "78", "9" and the end.
  const auto broken = source.ReaderFrom(7);
  EXPECT_EQ(ReadAll(*broken, 100, error).size(), 2u);  // one read, then the early end

  EXPECT_EQ(testing::MemorySource("x", {.sizeHint = false}).SizeHint(), std::nullopt);
  EXPECT_EQ(testing::MemorySource("x", {.positionedReaders = false}).ReaderFrom(0), nullptr);
}

TEST(DifferingRows, ListsOnlyTheRowsThatDiffer) {
  const testing::RowList expected = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  struct Case {
    const char* name;
    testing::RowList actual;
    std::string report;
  };
  // Row numbers in the report count from 1. In the last case CR, LF and 0x81 become hex escapes
  // and the bar gets a backslash; the literal doubles each backslash.
  const std::vector<Case> cases = {
      {"same", expected, ""},
      {"one cell",
       {{"a", "1"}, {"b", "9"}, {"c", "3"}},
       "row 2: expected [b|2], got [b|9]\n3 rows expected, 3 rows got\n"},
      {"missing row",
       {{"a", "1"}, {"b", "2"}},
       "row 3: expected [c|3], got nothing\n3 rows expected, 2 rows got\n"},
      {"extra row with odd bytes",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"x\r\n|", "\x81"}},
       "row 4: expected nothing, got [x\\x0d\\x0a\\||\\x81]\n3 rows expected, 4 rows got\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::DifferingRows(expected, c.actual), c.report) << c.name;
  EXPECT_EQ(testing::DifferingLines("a\r\nb\r\n", "a\r\nc\r\n"),
            "row 2: expected [b], got [c]\n2 rows expected, 2 rows got\n");
}

TEST(ScratchFolder, HoldsFilesAndGoesAwayWithThem) {
  std::filesystem::path kept;
  {
    const testing::ScratchFolder folder;
    kept = folder.path();
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const auto file = folder.Write("a.txt", std::string("x\0y", 3));
    EXPECT_EQ(testing::ReadBytes(file), std::string("x\0y", 3));
    // A folder inside makes the removal go deeper than one level. Taking the write right from the
    // outer one means that, unless run as root, nothing in it can be removed until the destructor
    // gives the right back.
    std::filesystem::create_directory(kept / "inner");
    std::filesystem::permissions(
        kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace skerrivel
