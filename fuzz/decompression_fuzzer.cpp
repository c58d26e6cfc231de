// Fuzzes the reading of compressed input: a text compressed in each format and then damaged (cut,
// changed, followed by junk) gives either a file error or exactly the rows of the text; bytes
// taken as they come give the rows of whatever they decode to, never more than it holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/input/input_decoding.h"
#include "engine/scan/pick_up.h"
#include "fuzz/fuzz_check.h"
#include "tests/kit/compress.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using fuzz::Require;

const Rule& TestRule() {
  static const Rule rule = testing::MakeRule({{"K", ";"}, {"V", "\n"}});
  return rule;
}

struct Scanned {
  ResultTable table;
  PickUpOutcome outcome;
};

// input as a file would be read: decoded by its first bytes, in reads of at most step bytes.
Scanned ScanInput(const std::string& input, std::size_t step) {
  Scanned scanned;
  scanned.table.BuildColumns(TestRule(), {}, ColumnWidths{}, CodePage());
  auto raw = std::make_unique<testing::MemorySource>(
      input, testing::MemorySourceOptions{.readSizes = {step}, .positionedReaders = false});
  OpenedSource opened = DecodeInput(std::move(raw), "fuzz.in", CodePageId::kShiftJis);
  if (!opened.source) {
    scanned.outcome = PickUpOutcome{RunOutcome::Failed(opened.error)};
    return scanned;
  }
  scanned.outcome = ScanRecords(*opened.source, TestRule(), {}, CodePage(), scanned.table);
  return scanned;
}

// What input decodes to; nullopt when it fails.
std::optional<std::string> DecodedText(const std::string& input) {
  OpenedSource opened =
      DecodeInput(std::make_unique<testing::MemorySource>(input), "fuzz.in", CodePageId::kShiftJis);
  if (!opened.source)
    return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
    if (read.error)
      return std::nullopt;
    if (read.bytes == 0)
      return text;
    text.append(buffer, read.bytes);
  }
}

std::size_t MostRecords(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count(text, 'K')) + 1;
}

void RequireRowsOf(const Scanned& run, std::string_view text) {
  const ResultTable plain = testing::Scan(TestRule(), std::string(text));
  Require(testing::DifferingRows(plain, run.table).empty(), "a decoded run gives the text's rows");
  Require(run.outcome.bytesRead == text.size(), "every byte of the text is read");
  Require(run.table.RowCount() <= MostRecords(text), "no more rows than records");
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const auto mode = input.ConsumeIntegralInRange<int>(0, 4);
  const auto step = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
  if (mode == 4) {
    // Bytes as they come: whatever they decode to, or an error; the same either way it is read.
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const std::optional<std::string> text = DecodedText(bytes);
    const Scanned run = ScanInput(bytes, step);
    if (!text) {
      Require(run.outcome.status == RunStatus::kFileError, "undecodable input is a file error");
      Require(run.table.RowCount() == 0, "a failed run has no rows");
      return 0;
    }
    Require(run.outcome.status == RunStatus::kDone, "decodable input completes");
    RequireRowsOf(run, *text);
    return 0;
  }
  constexpr Compression kFormats[] = {Compression::kGzip, Compression::kZstd, Compression::kXz,
                                      Compression::kBzip2};
  const Compression format = kFormats[mode];
  const auto damage = input.ConsumeIntegralInRange<int>(0, 3);
  const auto where = input.ConsumeIntegral<std::uint32_t>();
  const auto junk = input.ConsumeIntegral<std::uint8_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();
  // A text that is itself compressed or marked as UTF-8 or UTF-16 reads as something else once
  // decompressed; the bytes as they come (above) and the UTF-16 target cover those.
  const std::string_view head(text);
  if (DetectCompression(head.substr(0, kCompressionSignatureBytes)) != Compression::kNone ||
      head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") ||
      head.starts_with("\xFE\xFF"))
    return 0;
  std::string compressed = testing::Compressed(format, text);
  switch (damage) {
    case 1:  // cut short
      compressed.resize(where % (compressed.size() + 1));
      break;
    case 2:  // one byte changed
      compressed[where % compressed.size()] ^= static_cast<char>(junk | 1);
      break;
    case 3:  // something after the last member
      compressed += static_cast<char>(junk);
      compressed += text.substr(0, where % 8);
      break;
    default:
      break;
  }
  const Scanned run = ScanInput(compressed, step);
  if (damage == 0) {
    Require(run.outcome.status == RunStatus::kDone, "a whole compressed text completes");
    RequireRowsOf(run, text);
    return 0;
  }
  if (run.outcome.status == RunStatus::kFileError) {
    Require(run.table.RowCount() == 0, "a failed run has no rows");
    return 0;
  }
  // A change that leaves the text as it was (a header field) may pass; nothing else may.
  Require(run.outcome.status == RunStatus::kDone, "a run completes or fails");
  RequireRowsOf(run, DecodedText(compressed).value_or(text));
  Require(testing::DifferingRows(testing::Scan(TestRule(), text), run.table).empty() ||
              DetectCompression(compressed) == Compression::kNone,
          "damage is never silently fewer or other rows");
  return 0;
}
