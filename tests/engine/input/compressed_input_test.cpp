// Compressed inputs, told by their first bytes: the same rows as their plain text, several members
// one after the other, skippable frames, long header fields and large windows, and every kind of
// damage the end of the text there, named with the file.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/input/byte_source.h"
#include "engine/input/decompressing_source.h"
#include "engine/input/decompressor.h"
#include "engine/input/input_decoding.h"
#include "engine/scan/pick_up.h"
#include "tests/kit/compress.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/kit/threads.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;
using testing::NumberedRecords;
using testing::NumberedRecordsRule;
using testing::ScanResult;
using testing::ScanSource;

using Format = testing::NamedCompression;
constexpr const auto& kFormats = testing::kCompressions;

// Every byte a source gives, and the error that stopped it or the damage that ended the text.
struct Drained {
  std::string bytes;
  FileError error;
  FileError damage;
};

Drained Drain(ByteSource& source, std::size_t ask = 4096) {
  Drained drained;
  std::string buffer(ask, '\0');
  for (;;) {
    ReadOutcome read = source.Read(buffer.data(), ask);
    if (read.error) {
      drained.error = std::move(read.error);
      return drained;
    }
    if (read.bytes == 0) {
      drained.damage = source.Damage();
      return drained;
    }
    drained.bytes.append(buffer, 0, read.bytes);
  }
}

// The text an in-memory input decodes to, read in pieces of at most step bytes.
Drained DecodeBytes(const std::string& input, std::size_t step = SIZE_MAX) {
  auto raw = std::make_unique<testing::MemorySource>(
      input, testing::MemorySourceOptions{
                 .readSizes = {step}, .positionedReaders = false, .name = "in.gz"});
  OpenedSource opened = DecodeInput(std::move(raw), "in.gz", CodePageId::kShiftJis);
  if (!opened.source)
    return {"", opened.error, {}};
  return Drain(*opened.source);
}

TEST(DetectCompression, FirstBytesNotNames) {
  struct Case {
    std::string bytes;
    Compression expected;
  };
  const std::vector<Case> cases = {
      {testing::Compressed(Compression::kGzip, "x"), Compression::kGzip},
      {testing::Compressed(Compression::kZstd, "x"), Compression::kZstd},
      {testing::Compressed(Compression::kXz, "x"), Compression::kXz},
      {testing::Compressed(Compression::kBzip2, "x"), Compression::kBzip2},
      {testing::Compressed(Compression::kBzip2, ""), Compression::kBzip2},
      // pzstd's files start with a skippable frame; any of its sixteen magic numbers.
      {testing::AsPzstdWrites(testing::Compressed(Compression::kZstd, "x")), Compression::kZstd},
      {testing::ZstdSkippableFrame("", 15), Compression::kZstd},
      {"P*M is a log line", Compression::kNone},   // a skippable magic's first bytes only
      {"BZh9 is a log line", Compression::kNone},  // bzip2's letters, not its magic
      {"BZh9", Compression::kNone},
      {std::string("\x1f\x8b", 2), Compression::kNone},      // too short to be a gzip member
      {std::string("\x1f\x8b\x07", 3), Compression::kNone},  // not deflate
      {"K=plain;V=1\n", Compression::kNone},
      {"", Compression::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectCompression(c.bytes.substr(0, kCompressionSignatureBytes)), c.expected)
        << c.bytes;
}

class CompressedFile : public testing::ScratchFolderTest {
 protected:
  OpenedSource Open(const fs::path& path) {
    return OpenFileSource(path.string(), OpenFileOptions{.regularFilesOnly = true});
  }
};

TEST_F(CompressedFile, SameRowsAsThePlainText) {
  // More than one decoder buffer, so that the hand-over between the threads is crossed.
  const std::string text = NumberedRecords(160000);
  ASSERT_GT(text.size(), DecompressingSource::kBufferCount * DecompressingSource::kBufferBytes);
  for (const Format& format : kFormats) {
    const fs::path file = folder() / "text.log.x";
    WriteBytes(file, testing::Compressed(format.compression, text));
    for (const bool grouping : {false, true}) {
      SearchConditions conditions;
      conditions.group[KeyIndex{1}] = grouping ? 1 : 0;
      OpenedSource opened = Open(file);
      ASSERT_TRUE(opened.source) << format.name << ": " << FileErrorMessage(opened.error);
      const ScanResult run = ScanSource(*opened.source, NumberedRecordsRule(), conditions);
      EXPECT_EQ(run.outcome.status, RunStatus::kDone) << format.name;
      EXPECT_EQ(run.outcome.bytesRead, text.size()) << format.name;
      EXPECT_TRUE(run.outcome.textLoaded) << format.name;
      EXPECT_EQ(
          testing::DifferingRows(testing::Scan(NumberedRecordsRule(), text, conditions), run.table),
          "")
          << format.name << " " << grouping;
    }
  }
}

// Lent bytes and read bytes, in any mix, give the text once and in order, and the room in front
// of lent bytes holds the text before them (a scanner finds its carried bytes there).
TEST(CompressedInput, LentAndReadBytesGiveTheTextOnce) {
  const std::string text = NumberedRecords(160000);
  ASSERT_GT(text.size(), DecompressingSource::kBufferCount * DecompressingSource::kBufferBytes);
  const std::string input = testing::Compressed(Compression::kGzip, text);
  constexpr std::size_t kRoom = DecompressingSource::kRoomBytes;
  struct Step {
    std::size_t read;  // bytes to read, or 0: ask for a loan with `room` bytes in front
    std::size_t room;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // repeated to the end of the text
    bool lends;               // whether any loan is expected
  };
  const std::vector<Case> cases = {
      {"loans only", {{0, 16}}, true},
      {"a few bytes read, then the rest of the buffer lent", {{5, 0}, {0, 64}}, true},
      {"all the room there is", {{0, kRoom}}, true},
      {"reads larger than a buffer between loans", {{300000, 0}, {0, 1}}, true},
      {"more room than the decoder keeps: never lent", {{0, kRoom + 1}}, false},
  };
  for (const Case& c : cases) {
    auto raw = std::make_unique<testing::MemorySource>(input);
    OpenedSource opened = DecodeInput(std::move(raw), "lent.gz", CodePageId::kShiftJis);
    ASSERT_TRUE(opened.source) << c.name;
    std::string got;
    std::string buffer(300000, '\0');
    std::size_t loans = 0;
    for (std::size_t i = 0;; ++i) {
      const Step& step = c.steps[i % c.steps.size()];
      std::optional<LentBytes> lent;
      if (step.read == 0)
        lent = opened.source->Lend(step.room);
      std::size_t n = 0;
      if (lent) {
        ASSERT_FALSE(lent->error) << c.name << ": " << FileErrorMessage(lent->error);
        n = lent->bytes;
        if (n > 0) {
          ++loans;
          const std::size_t before = std::min(step.room, got.size());
          EXPECT_TRUE(std::string_view(lent->data - before, before) ==
                      std::string_view(got).substr(got.size() - before))
              << c.name << ": at " << got.size();
          got.append(lent->data, n);
        }
      } else {
        const ReadOutcome read =
            opened.source->Read(buffer.data(), step.read == 0 ? buffer.size() : step.read);
        ASSERT_FALSE(read.error) << c.name << ": " << FileErrorMessage(read.error);
        n = read.bytes;
        got.append(buffer, 0, n);
      }
      // More than the text: bytes given twice.
      if (n == 0 || got.size() > text.size())
        break;
    }
    EXPECT_TRUE(got == text) << c.name << ": " << got.size() << " bytes against " << text.size();
    EXPECT_EQ(loans > 0, c.lends) << c.name << ": " << loans << " loans";
  }
}

// A gzip member as the gzip tool writes it: with the file's name in its header.
std::string NamedGzip(const std::string& text, const std::string& name) {
  return testing::GzipWithHeader(text, {.name = name});
}

TEST(CompressedInput, MembersOneAfterTheOtherReadAsOneText) {
  const std::string first = NumberedRecords(300, "a");
  const std::string second = NumberedRecords(200, "b");
  for (const Format& format : kFormats) {
    // Also an empty member between them, as compressing an empty file makes.
    const std::string input = testing::Compressed(format.compression, first) +
                              testing::Compressed(format.compression, "") +
                              testing::Compressed(format.compression, second);
    for (const std::size_t step : {SIZE_MAX, std::size_t{7}, std::size_t{10}}) {
      const Drained drained = DecodeBytes(input, step);
      EXPECT_FALSE(drained.error) << format.name << ": " << FileErrorMessage(drained.error);
      EXPECT_EQ(drained.bytes, first + second) << format.name << " step " << step;
    }
  }
}

// A stream of many blocks, as xz -T writes them, is decoded on several threads: the blocks come
// out whole and in order, in streams one after the other, read in pieces of any size; a block
// damaged anywhere, the first, a middle or the last, is the file's error and no bytes after it.
TEST(CompressedInput, XzBlocksDecodedAtOnceGiveTheTextInOrder) {
  const std::string first = NumberedRecords(60000, "a");
  const std::string second = NumberedRecords(20000, "b");
  const std::string blocks = testing::XzInBlocks(first, 64 << 10);
  const std::string input = blocks + testing::XzInBlocks(second, 100000);
  for (const std::size_t step : {SIZE_MAX, std::size_t{7}, std::size_t{65537}}) {
    const Drained drained = DecodeBytes(input, step);
    EXPECT_FALSE(drained.error) << FileErrorMessage(drained.error);
    EXPECT_EQ(drained.bytes, first + second) << "step " << step;
  }
  // A byte changed in the first, a middle or the last block: the text up to the damage, as the
  // one-thread decoder gives it, the same however the reads split the file; the blocks before
  // the damaged one whole.
  for (const std::size_t at : {std::size_t{100}, blocks.size() / 2, blocks.size() - 80}) {
    std::string damaged = input;
    damaged[at] ^= 0x55;
    const Drained drained = DecodeBytes(damaged);
    EXPECT_FALSE(drained.error) << FileErrorMessage(drained.error);
    EXPECT_EQ(drained.damage.kind, FileErrorKind::kCorrupt) << "changed at " << at;
    for (const std::size_t step : {std::size_t{7}, std::size_t{65537}})
      EXPECT_TRUE(DecodeBytes(damaged, step).bytes == drained.bytes) << "changed at " << at;
    if (at == blocks.size() / 2) {
      EXPECT_TRUE(drained.bytes.starts_with(first.substr(0, first.size() / 2 - 2 * (64 << 10))))
          << drained.bytes.size();
    }
  }
}

// Headers with a name, split between reads anywhere, as a pipe splits them.
TEST(CompressedInput, NamedGzipMembersSplitBetweenReads) {
  const std::string first = NumberedRecords(3000, "a");
  const std::string second = NumberedRecords(2000, "b");
  const std::string input = NamedGzip(first, "app.log") + NamedGzip(second, "app.log.1");
  for (const std::size_t step :
       {SIZE_MAX, std::size_t{1}, std::size_t{10}, std::size_t{13}, std::size_t{4096}}) {
    const Drained drained = DecodeBytes(input, step);
    EXPECT_FALSE(drained.error) << "step " << step << ": " << FileErrorMessage(drained.error);
    EXPECT_EQ(drained.bytes, first + second) << "step " << step;
  }
}

// Header fields far longer than a read of compressed bytes, each split between reads anywhere:
// gzip -dc reads them, and so must the decoder, without holding them.
TEST(CompressedInput, LongGzipHeaderFieldsAreSkipped) {
  const std::string text = NumberedRecords(2000);
  const std::string longText(300000, 'n');
  struct Case {
    const char* name;
    testing::GzipHeaderFields fields;
  };
  const std::vector<Case> cases = {
      {"a 300 KB name", {.name = longText}},
      {"a 300 KB comment", {.comment = longText}},
      {"the longest extra field", {.extra = std::string(0xFFFF, 'x')}},
      {"all of them, checked by the header's CRC",
       {.name = longText,
        .comment = longText,
        .extra = std::string(0xFFFF, '\0'),
        .headerCrc = true}},
  };
  for (const Case& c : cases) {
    // Twice: a long header after a whole member, too.
    const std::string member = testing::GzipWithHeader(text, c.fields);
    for (const std::size_t step : {SIZE_MAX, std::size_t{4093}, std::size_t{65536}}) {
      const Drained drained = DecodeBytes(member + member, step);
      EXPECT_FALSE(drained.error) << c.name << ": " << FileErrorMessage(drained.error);
      EXPECT_FALSE(drained.damage) << c.name << ": " << FileErrorMessage(drained.damage);
      EXPECT_TRUE(drained.bytes == text + text)
          << c.name << " step " << step << ": " << drained.bytes.size() << " bytes";
    }
  }
}

// Skippable frames hold no text: pzstd writes one in front of every frame, other tools put theirs
// between frames or after them. Skipped wherever they are, as zstd -dc skips them.
TEST(CompressedInput, ZstdSkippableFramesAreSkipped) {
  const std::string first = NumberedRecords(3000, "a");
  const std::string second = NumberedRecords(2000, "b");
  const std::string a = testing::Compressed(Compression::kZstd, first);
  const std::string b = testing::Compressed(Compression::kZstd, second);
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"as pzstd writes: each frame after a frame of its size",
       testing::AsPzstdWrites(a) + testing::AsPzstdWrites(b), first + second},
      {"between frames and after the last",
       a + testing::ZstdSkippableFrame("meta", 7) + b +
           testing::ZstdSkippableFrame(std::string(5000, 'm')),
       first + second},
      {"nothing but a skippable frame", testing::ZstdSkippableFrame("size", 0), ""},
  };
  for (const Case& c : cases) {
    for (const std::size_t step : {SIZE_MAX, std::size_t{3}}) {
      const Drained drained = DecodeBytes(c.input, step);
      EXPECT_FALSE(drained.error) << c.name << ": " << FileErrorMessage(drained.error);
      EXPECT_FALSE(drained.damage) << c.name << ": " << FileErrorMessage(drained.damage);
      EXPECT_TRUE(drained.bytes == c.expected)
          << c.name << " step " << step << ": " << drained.bytes.size() << " bytes";
    }
  }
}

// A frame may ask for a window of up to 1 GiB (zstd --long=30), far past the library's default
// limit; the decoder asks for no more than that, and a larger window is refused for want of
// memory, the file named, not called damaged.
TEST(CompressedInput, ZstdWindowsUpTo1GiBAreRead) {
  const std::string text = NumberedRecords(3000);
  for (const int windowLog : {20, 27, 28, 30}) {
    const Drained drained = DecodeBytes(testing::ZstdWithWindow(text, windowLog));
    EXPECT_FALSE(drained.error) << windowLog << ": " << FileErrorMessage(drained.error);
    EXPECT_FALSE(drained.damage) << windowLog << ": " << FileErrorMessage(drained.damage);
    EXPECT_TRUE(drained.bytes == text) << windowLog << ": " << drained.bytes.size() << " bytes";
  }
  const Drained tooLarge = DecodeBytes(testing::ZstdWithWindow(text, 31));
  EXPECT_EQ(tooLarge.error.kind, FileErrorKind::kOutOfMemory);
  EXPECT_EQ(tooLarge.error.path, "in.gz");
  EXPECT_EQ(tooLarge.bytes, "");
}

TEST(CompressedInput, EmptyTextGivesNoRows) {
  for (const Format& format : kFormats) {
    auto raw = std::make_unique<testing::MemorySource>(testing::Compressed(format.compression, ""));
    OpenedSource opened = DecodeInput(std::move(raw), "empty.x", CodePageId::kShiftJis);
    ASSERT_TRUE(opened.source) << format.name;
    const ScanResult run = ScanSource(*opened.source, NumberedRecordsRule());
    EXPECT_EQ(run.outcome.status, RunStatus::kDone) << format.name;
    EXPECT_EQ(run.outcome.bytesRead, 0u) << format.name;
    EXPECT_FALSE(run.outcome.textLoaded) << format.name;
    EXPECT_EQ(run.table.RowCount(), 0u) << format.name;
  }
}

// Damage found at the very start of refilling a buffer: the text filled the buffers exactly, then
// junk follows (longer than any header, so that no format takes it for a member cut short). The
// reader gets the text once and then its end, never a buffer's old bytes again.
TEST(CompressedInput, DamageAfterExactlyFilledBuffersGivesNoOldBytes) {
  std::string text = NumberedRecords(200000);
  text.resize(DecompressingSource::kBufferCount * DecompressingSource::kBufferBytes, '.');
  for (const Format& format : kFormats) {
    const Drained drained =
        DecodeBytes(testing::Compressed(format.compression, text) + "trailing junk\n");
    EXPECT_FALSE(drained.error) << format.name << ": " << FileErrorMessage(drained.error);
    EXPECT_EQ(drained.damage.kind, FileErrorKind::kCorrupt) << format.name;
    EXPECT_TRUE(drained.bytes == text)
        << format.name << ": " << drained.bytes.size() << " bytes read";
  }
}

// Cut short anywhere, with junk behind a whole member, or with a byte changed: the text is what
// was decoded before the damage, as gzip -dc and its kin give it, and the damage is named with
// the file; never a silent success, never the text thrown away.
TEST(CompressedInput, DamageEndsTheTextWhereItIsAndIsNamed) {
  // Several blocks of every format (bzip2's are 100 kB here): a cut loses only the last ones.
  const std::string text = NumberedRecords(30000);
  for (const Format& format : kFormats) {
    const std::string whole = testing::Compressed(format.compression, text);
    struct Damage {
      std::string name;
      std::string input;
      std::vector<FileErrorKind> kinds;  // what it may be called
      std::string expected;              // the text up to the damage, or "" to skip the check
      std::size_t leastRead = 0;         // for cuts: the decoded prefix is at least this long
    };
    const std::vector<FileErrorKind> damaged = {FileErrorKind::kCorrupt};
    const std::vector<FileErrorKind> cut = {FileErrorKind::kCutShort};
    std::vector<Damage> damages = {
        {"junk after a member", whole + "trailing junk\n", damaged, text},
        // One byte cannot start anything whole: the next member is either cut short or not one.
        {"a zero byte after a member",
         whole + std::string(1, '\0'),
         {FileErrorKind::kCorrupt, FileErrorKind::kCutShort},
         text},
        {"half a second member", whole + whole.substr(0, whole.size() / 2), cut, ""},
        {"changed in the middle", whole, damaged, ""},
    };
    damages[3].input[whole.size() / 2] ^= 0x55;
    for (const std::size_t at :
         {std::size_t{11}, whole.size() / 3, whole.size() * 2 / 3, whole.size() - 1}) {
      damages.push_back({"cut at " + std::to_string(at), whole.substr(0, at), cut, "",
                         at >= whole.size() * 2 / 3 ? text.size() / 3 : 0});
    }
    for (const Damage& damage : damages) {
      std::optional<std::string> readWhole;
      for (const std::size_t step : {SIZE_MAX, std::size_t{5}}) {
        const std::string where =
            std::string(format.name) + ", " + damage.name + ", step " + std::to_string(step);
        const Drained drained = DecodeBytes(damage.input, step);
        // The same text however the reads split the file, as a pipe splits it.
        if (readWhole) {
          EXPECT_TRUE(drained.bytes == *readWhole)
              << where << ": " << drained.bytes.size() << " against " << readWhole->size();
        }
        readWhole = drained.bytes;
        EXPECT_FALSE(drained.error) << where << ": " << FileErrorMessage(drained.error);
        EXPECT_NE(std::ranges::find(damage.kinds, drained.damage.kind), damage.kinds.end())
            << where << ": " << FileErrorMessage(drained.damage);
        EXPECT_EQ(drained.damage.path, "in.gz") << where;
        if (!damage.expected.empty()) {
          EXPECT_TRUE(drained.bytes == damage.expected) << where << ": " << drained.bytes.size();
        }
        if (damage.kinds == cut) {
          // What a cut leaves is the start of the text, whatever is lost after it.
          const std::string& all = damage.name.starts_with("half") ? text + text : text;
          EXPECT_TRUE(all.starts_with(drained.bytes)) << where << ": " << drained.bytes.size();
          EXPECT_GE(drained.bytes.size(), damage.leastRead) << where;
        }
      }
    }
    // Through a whole run: the rows of the text up to the damage, and the damage left to ask.
    const std::string input = whole.substr(0, whole.size() * 2 / 3);
    const Drained decoded = DecodeBytes(input);
    ASSERT_GE(decoded.bytes.size(), text.size() / 3) << format.name;
    auto raw = std::make_unique<testing::MemorySource>(input);
    OpenedSource opened = DecodeInput(std::move(raw), "cut.x", CodePageId::kShiftJis);
    ASSERT_TRUE(opened.source) << format.name;
    const ScanResult run = ScanSource(*opened.source, NumberedRecordsRule());
    EXPECT_EQ(run.outcome.status, RunStatus::kDone) << format.name;
    EXPECT_EQ(run.outcome.bytesRead, decoded.bytes.size()) << format.name;
    EXPECT_EQ(
        testing::DifferingRows(testing::Scan(NumberedRecordsRule(), decoded.bytes), run.table), "")
        << format.name;
    EXPECT_EQ(opened.source->Damage().kind, FileErrorKind::kCutShort) << format.name;
    EXPECT_EQ(opened.source->Damage().path, "cut.x") << format.name;
  }
}

// A damaged gzip header: the member's text is never reached.
TEST(CompressedInput, DamagedGzipHeadersAreNamed) {
  const std::string text = NumberedRecords(100);
  std::string badCrc = testing::GzipWithHeader(text, {.name = "app.log", .headerCrc = true});
  badCrc[18] ^= 1;  // the CRC's low byte, after ten bytes and "app.log\0"
  std::string reserved = testing::Compressed(Compression::kGzip, text);
  reserved[3] = static_cast<char>(0x20);  // a flag no version of the format defines
  const std::string named = testing::GzipWithHeader(text, {.name = "app.log"});
  struct Case {
    const char* name;
    std::string input;
    FileErrorKind expected;
    std::string text;  // what is read before the damage
  };
  const std::vector<Case> cases = {
      {"the header's CRC is wrong", badCrc, FileErrorKind::kCorrupt, ""},
      {"a reserved flag is set", reserved, FileErrorKind::kCorrupt, ""},
      {"cut in the name", named.substr(0, 14), FileErrorKind::kCutShort, ""},
      {"cut in the fixed part", named.substr(0, 6), FileErrorKind::kCutShort, ""},
      {"a second member cut in its name", named + named.substr(0, 14), FileErrorKind::kCutShort,
       text},
  };
  for (const Case& c : cases) {
    for (const std::size_t step : {SIZE_MAX, std::size_t{1}}) {
      const Drained drained = DecodeBytes(c.input, step);
      EXPECT_FALSE(drained.error) << c.name << ": " << FileErrorMessage(drained.error);
      EXPECT_EQ(drained.damage.kind, c.expected) << c.name << " step " << step;
      EXPECT_EQ(drained.bytes, c.text) << c.name << " step " << step;
    }
  }
}

// A zstd frame that gives other than the size its header declares is damaged, whatever the reads
// (the library itself misses it after an empty last block read in pieces).
TEST(CompressedInput, ZstdFrameOfAnotherSizeThanDeclaredIsDamaged) {
  std::string empty = testing::Compressed(Compression::kZstd, "");
  ASSERT_EQ(empty.size(),
            13u);  // magic, descriptor, a one-byte size of 0, an empty block, checksum
  empty[5] = static_cast<char>(0xFD);
  for (const std::size_t step : {SIZE_MAX, std::size_t{1}, std::size_t{7}}) {
    const Drained drained = DecodeBytes(empty, step);
    EXPECT_EQ(drained.damage.kind, FileErrorKind::kCorrupt) << "step " << step;
    EXPECT_EQ(drained.bytes, "") << "step " << step;
  }
}

// The messages say what is wrong and that what comes before it was read.
TEST(CompressedInput, DamageMessagesNameTheFileAndTheFault) {
  EXPECT_EQ(FileErrorMessage({FileErrorKind::kCorrupt, 0, "in.gz"}),
            "in.gz は途中から壊れているため、その前までを読み込みました。");
  EXPECT_EQ(FileErrorMessage({FileErrorKind::kCutShort, 0, "in.gz"}),
            "in.gz は途中で切れているため、そこまでを読み込みました。");
}

TEST(CompressedInput, ReadErrorOfTheCompressedBytesIsReported) {
  const std::string input = testing::Compressed(Compression::kGzip, NumberedRecords(20000));
  auto raw = std::make_unique<testing::MemorySource>(
      input,
      testing::MemorySourceOptions{
          .readSizes = {1000}, .failAt = input.size() / 2, .failErrno = EIO, .name = "bad.gz"});
  OpenedSource opened = DecodeInput(std::move(raw), "bad.gz", CodePageId::kShiftJis);
  // Found while the text's first bytes are looked at (the decoder reads ahead), or later.
  FileError error = opened.error;
  if (opened.source) {
    const ScanResult run = ScanSource(*opened.source, NumberedRecordsRule());
    EXPECT_EQ(run.outcome.status, RunStatus::kFileError);
    EXPECT_EQ(run.table.RowCount(), 0u);
    error = run.outcome.error;
  }
  EXPECT_EQ(error.kind, FileErrorKind::kReadError);
  EXPECT_EQ(error.path, "bad.gz");
}

// Progress counts compressed bytes against the compressed size: never backwards, never past it.
TEST(CompressedInput, ProgressRisesToTheCompressedSize) {
  const std::string input = testing::Compressed(Compression::kZstd, NumberedRecords(150000));
  auto raw = std::make_unique<testing::MemorySource>(input);
  OpenedSource opened = DecodeInput(std::move(raw), "p.zst", CodePageId::kShiftJis);
  ASSERT_TRUE(opened.source);
  std::vector<std::uint64_t> seen;
  const ScanResult run = ScanSource(*opened.source, NumberedRecordsRule(), {}, CodePage(),
                                    [&](std::uint64_t done, std::optional<std::uint64_t> total) {
                                      EXPECT_EQ(total, input.size());
                                      seen.push_back(done);
                                      return true;
                                    });
  EXPECT_EQ(run.outcome.status, RunStatus::kDone);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  EXPECT_LE(seen.back(), input.size());
  EXPECT_EQ(opened.source->ProgressPosition(), input.size());
}

// 64 MiB of zeros, a few KiB compressed: decoded through fixed buffers, the heap in use never
// grows with the text.
TEST(CompressedInput, ZipBombStreamsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not report the heap in use";
#else
  constexpr std::uint64_t kTextBytes = std::uint64_t{64} << 20;
  const std::string bomb = testing::Compressed(Compression::kZstd, std::string(kTextBytes, '\0'));
  ASSERT_LT(bomb.size(), std::size_t{64} << 10);
  const auto heapInUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = heapInUse();
  auto raw = std::make_unique<testing::MemorySource>(bomb);
  OpenedSource opened = DecodeInput(std::move(raw), "bomb.zst", CodePageId::kShiftJis);
  ASSERT_TRUE(opened.source);
  std::size_t most = 0;
  std::uint64_t total = 0;
  std::string buffer(std::size_t{512} << 10, '\0');
  for (;;) {
    const ReadOutcome read = opened.source->Read(buffer.data(), buffer.size());
    ASSERT_FALSE(read.error);
    if (read.bytes == 0)
      break;
    total += read.bytes;
    most = std::max(most, heapInUse());
  }
  EXPECT_EQ(total, kTextBytes);
  // The decoder's buffers, the compressed input buffer and zstd's window: far below the text.
  EXPECT_LT(most - before, std::size_t{8} << 20);
#endif
}

// A run cancelled while the decoder works ends with no rows, and the decoder's thread ends with
// its source; so does a source dropped before its text was read to the end.
TEST(CompressedInput, CancelEndsTheDecoderThread) {
  // Far more than the decoder reads ahead.
  const std::string input = testing::Compressed(Compression::kGzip, NumberedRecords(1000000));
  const std::size_t threadsBefore = testing::ThreadCount();
  {
    auto raw = std::make_unique<testing::MemorySource>(input);
    OpenedSource opened = DecodeInput(std::move(raw), "c.gz", CodePageId::kShiftJis);
    ASSERT_TRUE(opened.source);
    EXPECT_EQ(testing::ThreadCount(), threadsBefore + 1);
    int calls = 0;
    // One pass: the decoder keeps only a few buffers ahead of it (scanned in parts, further:
    // tests/engine/scan/decoded_parts_test.cpp).
    ResultTable table(TableColumns(NumberedRecordsRule(), {}, CodePage()));
    const PickUpOutcome outcome = ScanRecordsOnThreads(
        *opened.source, NumberedRecordsRule(), {}, CodePage(), table, 1,
        [&](std::uint64_t, std::optional<std::uint64_t>) { return ++calls < 2; });
    EXPECT_EQ(outcome.status, RunStatus::kCancelled);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_LT(opened.source->ProgressPosition().value_or(0), input.size());
  }
  EXPECT_EQ(testing::ThreadCountOnceDownTo(threadsBefore), threadsBefore);
  {
    auto raw = std::make_unique<testing::MemorySource>(input);
    OpenedSource opened = DecodeInput(std::move(raw), "c.gz", CodePageId::kShiftJis);
    ASSERT_TRUE(opened.source);
    // The decoder has filled all its buffers and waits for the reader that never comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(testing::ThreadCountOnceDownTo(threadsBefore), threadsBefore);
}

}  // namespace
}  // namespace skerrivel
