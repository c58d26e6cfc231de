// Fuzzes the reading of compressed input: a text compressed in each format, in the shapes the
// tools write (gzip header fields of any length, zstd skippable frames and large windows), then
// damaged (cut, changed, followed by junk), gives the rows of the text up to the damage and names
// the damage, never fewer rows silently; bytes taken as they come give the rows of whatever they
// decode to, never more than it holds.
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

constexpr const char* kName = "fuzz.in";

const Rule& TestRule() {
  static const Rule rule = testing::MakeRule({{"K", ";"}, {"V", "\n"}});
  return rule;
}

struct Scanned {
  ResultTable table;
  PickUpOutcome outcome;
  FileError damage;
};

// input as a file would be read: decoded by its first bytes, in reads of at most step bytes.
Scanned ScanInput(const std::string& input, std::size_t step) {
  Scanned scanned;
  scanned.table = ResultTable(TableColumns(TestRule(), {}, CodePage()));
  auto raw = std::make_unique<testing::MemorySource>(
      input, testing::MemorySourceOptions{.readSizes = {step}, .positionedReaders = false});
  OpenedSource opened = DecodeInput(std::move(raw), kName, CodePageId::kShiftJis);
  if (!opened.source) {
    scanned.outcome = PickUpOutcome{RunOutcome::Failed(opened.error)};
    return scanned;
  }
  scanned.outcome = ScanRecords(*opened.source, TestRule(), {}, CodePage(), scanned.table);
  scanned.damage = opened.source->Damage();
  return scanned;
}

// What input decodes to, read whole: its text up to any damage, or the error that stopped it.
struct Decoded {
  std::string text;
  FileError error;
  FileError damage;
};

Decoded DecodedText(const std::string& input) {
  Decoded decoded;
  OpenedSource opened =
      DecodeInput(std::make_unique<testing::MemorySource>(input), kName, CodePageId::kShiftJis);
  if (!opened.source) {
    decoded.error = opened.error;
    return decoded;
  }
  char buffer[4096];
  for (;;) {
    const ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
    if (read.error) {
      decoded.error = read.error;
      return decoded;
    }
    if (read.bytes == 0) {
      decoded.damage = opened.source->Damage();
      return decoded;
    }
    decoded.text.append(buffer, read.bytes);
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

// Whether the run failed, as only a run that could not have the memory a header asks for (a
// window, a dictionary) may, or (UTF-16 among the bytes as they come) one whose text holds a
// character the code page lacks: naming the file, with no rows.
bool Failed(const Scanned& run, bool utf16) {
  if (run.outcome.status != RunStatus::kFileError)
    return false;
  const FileErrorKind kind = run.outcome.error.kind;
  Require(kind == FileErrorKind::kOutOfMemory || (utf16 && kind == FileErrorKind::kUnrepresentable),
          "only memory or a missing character fails a run");
  Require(run.outcome.error.path == kName, "the failure names the file");
  Require(run.table.RowCount() == 0, "a failed run has no rows");
  return true;
}

void RequireNamedDamage(const FileError& damage, bool utf16) {
  Require(damage.kind == FileErrorKind::kCorrupt || damage.kind == FileErrorKind::kCutShort ||
              (utf16 && damage.kind == FileErrorKind::kInvalidUtf16),
          "damage is damaged, cut short or broken UTF-16");
  Require(damage.path == kName, "the damage names the file");
}

// One of the ways the tools write a compressed text: gzip header fields of any length, zstd
// skippable frames (pzstd's and others'), zstd windows past the library's default.
struct Shape {
  int kind = 0;  // 0: as Compressed writes it
  std::size_t nameBytes = 0, commentBytes = 0, extraBytes = 0, skippableBytes = 0;
  char fill = 'n';
  bool headerCrc = false;
  bool twice = false;  // the member or frame twice, one after the other
  unsigned variant = 0;
  int windowLog = 20;
};

Shape ChooseShape(FuzzedDataProvider& input) {
  // Mostly short, now and then longer than any read of compressed bytes.
  const auto length = [&](std::size_t most) {
    const auto units = input.ConsumeIntegral<std::uint8_t>();
    return units < 240 ? std::size_t{units} : std::min(most, std::size_t{units - 239u} * 25000);
  };
  Shape shape;
  shape.kind = input.ConsumeIntegralInRange<int>(0, 2);
  shape.nameBytes = length(400000);
  shape.commentBytes = length(400000);
  shape.extraBytes = length(0xFFFF);
  shape.skippableBytes = length(300000);
  shape.fill = static_cast<char>(input.ConsumeIntegral<std::uint8_t>() | 1);
  shape.headerCrc = input.ConsumeBool();
  shape.twice = input.ConsumeBool();
  shape.variant = input.ConsumeIntegralInRange<unsigned>(0, 15);
  shape.windowLog = input.ConsumeIntegralInRange<int>(20, 30);
  return shape;
}

// text compressed in format, in the shape chosen; also what it decodes to when whole.
struct ShapedText {
  std::string compressed;
  std::string text;
};

ShapedText Shaped(Compression format, const std::string& text, const Shape& shape) {
  std::string member = testing::Compressed(format, text);
  if (format == Compression::kGzip && shape.kind != 0) {
    testing::GzipHeaderFields fields;
    fields.name.assign(shape.nameBytes, shape.fill);
    fields.comment.assign(shape.kind == 2 ? shape.commentBytes : 0, shape.fill);
    fields.extra.assign(shape.extraBytes, shape.fill);
    fields.headerCrc = shape.headerCrc;
    member = testing::GzipWithHeader(text, fields);
  } else if (format == Compression::kZstd && shape.kind == 1) {
    member =
        testing::AsPzstdWrites(member) +
        testing::ZstdSkippableFrame(std::string(shape.skippableBytes, shape.fill), shape.variant);
  } else if (format == Compression::kZstd && shape.kind == 2) {
    member = testing::ZstdWithWindow(text, shape.windowLog);
  }
  if (shape.twice)
    return {member + member, text + text};
  return {member, text};
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const auto mode = input.ConsumeIntegralInRange<int>(0, 4);
  const auto step = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
  if (mode == 4) {
    // Bytes as they come: whatever they decode to up to any damage, or an error for want of
    // memory; the same either way it is read.
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const Decoded decoded = DecodedText(bytes);
    const Scanned run = ScanInput(bytes, step);
    if (Failed(run, /*utf16=*/true)) {
      Require(decoded.error.kind == run.outcome.error.kind, "the same failure however it is read");
      return 0;
    }
    Require(!decoded.error, "a completed run's text reads without error");
    RequireRowsOf(run, decoded.text);
    Require(run.damage.kind == decoded.damage.kind, "the same damage however it is read");
    if (run.damage)
      RequireNamedDamage(run.damage, /*utf16=*/true);
    return 0;
  }
  constexpr Compression kFormats[] = {Compression::kGzip, Compression::kZstd, Compression::kXz,
                                      Compression::kBzip2};
  const Compression format = kFormats[mode];
  const auto damage = input.ConsumeIntegralInRange<int>(0, 3);
  const auto where = input.ConsumeIntegral<std::uint32_t>();
  const auto junk = input.ConsumeIntegral<std::uint8_t>();
  const Shape shape = ChooseShape(input);
  const std::string text = input.ConsumeRemainingBytesAsString();
  // A text that is itself compressed or marked as UTF-8 or UTF-16 reads as something else once
  // decompressed; the bytes as they come (above) and the UTF-16 target cover those.
  const std::string_view head(text);
  if (DetectCompression(head.substr(0, kCompressionSignatureBytes)) != Compression::kNone ||
      head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") ||
      head.starts_with("\xFE\xFF"))
    return 0;
  const ShapedText whole = Shaped(format, text, shape);
  std::string compressed = whole.compressed;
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
  const Decoded decoded = DecodedText(compressed);
  if (damage == 0) {
    Require(run.outcome.status == RunStatus::kDone, "a whole compressed text completes");
    Require(!run.damage, "a whole compressed text has no damage");
    Require(decoded.text == whole.text, "a whole compressed text decodes to the text");
    RequireRowsOf(run, whole.text);
    return 0;
  }
  // Bytes that no longer announce a format (cut or changed in their first bytes) are plain text.
  if (DetectCompression(std::string_view(compressed).substr(0, kCompressionSignatureBytes)) ==
      Compression::kNone) {
    Require(run.outcome.status == RunStatus::kDone && !run.damage, "plain text reads as it is");
    RequireRowsOf(run, compressed);
    return 0;
  }
  // A changed byte may make a header ask for more memory than the decoder may have, or the text
  // start with a UTF-16 byte-order mark.
  const bool changed = damage == 2;
  if (changed && Failed(run, /*utf16=*/true))
    return 0;
  Require(run.outcome.status == RunStatus::kDone, "a damaged text is read up to the damage");
  Require(!decoded.error && run.damage.kind == decoded.damage.kind,
          "the same text and damage however it is read");
  RequireRowsOf(run, decoded.text);
  if (run.damage)
    RequireNamedDamage(run.damage, /*utf16=*/changed);
  switch (damage) {
    case 1:
      // A cut leaves the start of the text; only a cut between members leaves no damage.
      Require(whole.text.starts_with(decoded.text), "a cut text is the start of the text");
      Require(!run.damage || run.damage.kind == FileErrorKind::kCutShort, "a cut is cut short");
      break;
    case 2:
      // Only a change that leaves the text as it was (a header field) may pass unnamed.
      Require(run.damage || decoded.text == whole.text, "damage is never silently other rows");
      break;
    case 3:
      // What follows the last member never takes any of the text away, nor adds to it.
      Require(decoded.text == whole.text, "bytes after the text leave the text whole");
      break;
    default:
      break;
  }
  return 0;
}
