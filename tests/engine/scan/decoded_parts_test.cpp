// A compressed input's text scanned in parts as the decoder gets to them: for every format, the
// rows of one pass over the plain text wherever the parts fall (records and values across their
// boundaries, begin strings inside values), the rows up to the damage of a damaged input, and
// nothing, promptly and with every thread ended, after a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/input/byte_source.h"
#include "engine/input/decompressor.h"
#include "engine/input/input_decoding.h"
#include "engine/scan/pick_up.h"
#include "tests/kit/compress.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/threads.h"

namespace skerrivel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::NumberedRecordsRule;

#if defined(__SANITIZE_THREAD__)
constexpr auto kPromptly = milliseconds(4000);
#else
constexpr auto kPromptly = milliseconds(1000);
#endif

using Format = testing::NamedCompression;
constexpr const auto& kFormats = testing::kCompressions;

// Records of NumberedRecordsRule whose key-2 values run on for up to a few hundred bytes and
// hold key 1's begin string: a scan that starts inside such a value takes that for where a
// record begins, and the scan arriving there from before is inside the value, not between values.
const std::string& LongValuesText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < (std::size_t{3} << 20); ++i) {
      t += "K=r" + std::to_string(i) + ";V=" + std::to_string(i % 7) + " ";
      t.append(static_cast<std::size_t>(i * 37 % 600), '.');
      t += " K=in" + std::to_string(i % 13) + ";\n";
    }
    return t;
  }();
  return text;
}

// Passes everything through to a source, counting the readers from an offset made of it: that the
// text was read in parts indeed.
class CountingReaders : public ByteSource {
 public:
  explicit CountingReaders(ByteSource& source) : source_(source) {}

  ReadOutcome Read(char* buffer, std::size_t size) override { return source_.Read(buffer, size); }
  std::optional<LentBytes> Lend(std::size_t room) override { return source_.Lend(room); }
  std::optional<std::uint64_t> SizeHint() const override { return source_.SizeHint(); }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return source_.ProgressPosition();
  }
  FileError Damage() const override { return source_.Damage(); }
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override {
    std::unique_ptr<ByteSource> reader = source_.ReaderFrom(offset);
    if (reader)
      ++readers_;
    return reader;
  }
  std::optional<DecodedSoFar> DecodedTo(std::uint64_t offset,
                                        std::chrono::milliseconds wait) const override {
    return source_.DecodedTo(offset, wait);
  }
  void ShareDecodedText(std::uint64_t aheadBytes, bool ownReadsEnded) override {
    source_.ShareDecodedText(aheadBytes, ownReadsEnded);
  }

  int readers() const { return readers_.load(); }

 private:
  ByteSource& source_;
  mutable std::atomic<int> readers_{0};
};

OpenedSource OpenCompressed(const std::string& input, const std::string& name) {
  return DecodeInput(std::make_unique<testing::MemorySource>(input), name, CodePageId::kShiftJis);
}

testing::ScanResult ScanInParts(ByteSource& source, const SearchConditions& conditions,
                                std::uint64_t partBytes, unsigned threads,
                                const ProgressKeepGoing& progress = {}, std::uint64_t lead = 0) {
  testing::ScanResult run;
  const Rule rule = NumberedRecordsRule();
  run.table = ResultTable(TableColumns(rule, conditions, CodePage()));
  run.outcome = ScanDecodedInParts(source, rule, conditions, CodePage(), run.table, partBytes,
                                   threads, progress, lead);
  return run;
}

// The text as its decoder gives it, read in one pass, and the damage that ended it.
std::string Decoded(const std::string& input, FileError& damage) {
  OpenedSource opened = OpenCompressed(input, "whole.x");
  std::string text;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const ReadOutcome read = opened.source->Read(buffer.data(), buffer.size());
    if (read.error || read.bytes == 0)
      break;
    text.append(buffer, 0, read.bytes);
  }
  damage = opened.source->Damage();
  return text;
}

// Parts smaller than a record, parts of a few records and parts across the decoder's blocks,
// grouped and not: the rows, order and counts of one pass.
TEST(DecodedParts, SameRowsAsOnePassWhereverThePartsFall) {
  const std::string& text = LongValuesText();
  for (const Format& format : kFormats) {
    const std::string input = testing::Compressed(format.compression, text);
    for (const std::uint64_t partBytes :
         {std::uint64_t{409}, std::uint64_t{65536} + 7, std::uint64_t{300000}}) {
      for (const bool grouping : {false, true}) {
        SCOPED_TRACE(std::string(format.name) + ", parts of " + std::to_string(partBytes) +
                     (grouping ? ", grouped" : ""));
        SearchConditions conditions;
        conditions.group[KeyIndex{1}] = grouping ? 1 : 0;
        OpenedSource opened = OpenCompressed(input, "parts.x");
        ASSERT_TRUE(opened.source);
        CountingReaders counting(*opened.source);
        const testing::ScanResult run = ScanInParts(counting, conditions, partBytes, 4);
        EXPECT_EQ(run.outcome.status, RunStatus::kDone);
        EXPECT_EQ(run.outcome.bytesRead, text.size());
        EXPECT_TRUE(run.outcome.textLoaded);
        EXPECT_GT(counting.readers(), 0);
        const ResultTable expected = testing::Scan(NumberedRecordsRule(), text, conditions);
        EXPECT_EQ(testing::DifferingRows(expected, run.table), "");
        // Parts claimed only once the decoder is half a part ahead, as the program claims them
        // (whether any is, depends on who is faster), and the program's own sizes.
        OpenedSource led = OpenCompressed(input, "led.x");
        const testing::ScanResult ahead =
            ScanInParts(*led.source, conditions, partBytes, 4, {}, partBytes / 2);
        EXPECT_EQ(ahead.outcome.status, RunStatus::kDone);
        EXPECT_EQ(testing::DifferingRows(expected, ahead.table), "");
        const testing::ScanResult asProgram = testing::ScanSource(
            *OpenCompressed(input, "program.x").source, NumberedRecordsRule(), conditions);
        EXPECT_EQ(asProgram.outcome.status, RunStatus::kDone);
        EXPECT_EQ(testing::DifferingRows(expected, asProgram.table), "");
        EXPECT_EQ(run.outcome.recordsFound, asProgram.outcome.recordsFound);
        EXPECT_EQ(ahead.outcome.recordsFound, asProgram.outcome.recordsFound);
      }
    }
  }
}

// Cut short, a byte changed, junk after the end: the rows of the text up to the damage, as one
// pass gives them, and the damage named with the file.
TEST(DecodedParts, DamageEndsTheTextWhereItIs) {
  const std::string& text = LongValuesText();
  for (const Format& format : kFormats) {
    const std::string whole = testing::Compressed(format.compression, text);
    std::string changed = whole;
    changed[whole.size() / 2] ^= 0x55;
    const struct {
      const char* name;
      std::string input;
    } damages[] = {
        {"cut at two thirds", whole.substr(0, whole.size() * 2 / 3)},
        {"a byte changed in the middle", changed},
        {"junk after the end", whole + "trailing junk\n"},
    };
    for (const auto& damage : damages) {
      SCOPED_TRACE(std::string(format.name) + ", " + damage.name);
      FileError expectedDamage;
      const std::string decoded = Decoded(damage.input, expectedDamage);
      // A changed byte may leave a member that still decodes, to other bytes or the same.
      if (damage.name[0] != 'a') {
        ASSERT_TRUE(expectedDamage) << decoded.size() << " of " << text.size();
      }
      OpenedSource opened = OpenCompressed(damage.input, "damaged.x");
      ASSERT_TRUE(opened.source);
      const testing::ScanResult run = ScanInParts(*opened.source, {}, 65536, 4);
      EXPECT_EQ(run.outcome.status, RunStatus::kDone);
      EXPECT_EQ(run.outcome.bytesRead, decoded.size());
      EXPECT_EQ(testing::DifferingRows(testing::Scan(NumberedRecordsRule(), decoded), run.table),
                "");
      EXPECT_EQ(opened.source->Damage().kind, expectedDamage.kind);
      if (expectedDamage) {
        EXPECT_EQ(opened.source->Damage().path, "damaged.x");
      }
    }
  }
}

// Cancelled from the progress callback early and late, and from another thread: no rows, soon,
// every thread the run and the decoder started ended with the source, and the decoder, left
// without readers, waiting no further than it may get ahead of them (not on to the end).
TEST(DecodedParts, CancelStopsTheScansAndTheDecoder) {
  const std::string text = testing::NumberedRecords(1500000, "r", 8);
  // The decoder's lead on 4 threads with parts of 64 KiB, and some to spare.
  constexpr std::uint64_t kMostDecodedAfter = std::uint64_t{4} << 20;
  for (const Compression compression : {Compression::kGzip, Compression::kZstd}) {
    const std::string input = testing::Compressed(compression, text);
    const std::size_t threadsBefore = testing::ThreadCount();
    for (const int cancelAtCall : {1, 4, 0}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + ", call " +
                   std::to_string(cancelAtCall));
      {
        OpenedSource opened = OpenCompressed(input, "cancel.x");
        ASSERT_TRUE(opened.source);
        ByteSource& source = *opened.source;
        const auto decoded = [&source] {
          return source.DecodedTo(0, milliseconds(0)).value_or(DecodedSoFar{});
        };
        std::atomic<bool> cancelled{false};
        Clock::time_point cancelledAt{};
        DecodedSoFar atCancel;
        const auto cancel = [&] {
          atCancel = decoded();
          cancelledAt = Clock::now();
          cancelled = true;
        };
        int calls = 0;
        const auto progress = [&](std::uint64_t, std::optional<std::uint64_t>) {
          if (cancelAtCall != 0 && ++calls == cancelAtCall && !cancelled)
            cancel();
          return !cancelled.load();
        };
        std::thread outside;
        if (cancelAtCall == 0) {
          outside = std::thread([&] {
            std::this_thread::sleep_for(milliseconds(5));
            cancel();
          });
        }
        const testing::ScanResult run = ScanInParts(source, {}, 65536, 4, progress);
        const auto returned = Clock::now();
        if (outside.joinable())
          outside.join();
        if (run.outcome.status == RunStatus::kDone)
          continue;  // a machine fast enough to finish first: nothing to cancel
        EXPECT_EQ(run.outcome.status, RunStatus::kCancelled);
        EXPECT_EQ(run.table.RowCount(), 0u);
        EXPECT_LT(returned - cancelledAt, kPromptly);
        // The decoder may finish what it was decoding and go on up to its lead; then it waits.
        std::this_thread::sleep_for(milliseconds(50));
        const DecodedSoFar after = decoded();
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_EQ(decoded().bytes, after.bytes);
        // A cancel from outside is seen at the next progress call, the decoder going on meanwhile.
        if (cancelAtCall != 0) {
          EXPECT_LT(after.bytes - atCancel.bytes, kMostDecodedAfter);
          if (!atCancel.ended) {
            EXPECT_LT(after.bytes, text.size());
          }
        }
      }
      EXPECT_EQ(testing::ThreadCountOnceDownTo(threadsBefore), threadsBefore);
    }
  }
}

}  // namespace
}  // namespace skerrivel
