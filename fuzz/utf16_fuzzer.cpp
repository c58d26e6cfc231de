// Fuzzes the UTF-16 converter: whatever the units, a text comes out or a file error names the
// file; how the reads split the units never matters; a UTF-8 result holds exactly the units.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/input/input_decoding.h"
#include "fuzz/fuzz_check.h"
#include "tests/kit/memory_source.h"

namespace skerrivel {
namespace {

using fuzz::Require;

struct Converted {
  std::string bytes;
  FileError error;
};

Converted Convert(const std::string& input, CodePageId codePage, std::size_t step) {
  auto raw = std::make_unique<testing::MemorySource>(
      input, testing::MemorySourceOptions{.readSizes = {step}, .positionedReaders = false});
  OpenedSource opened = DecodeInput(std::move(raw), "u16.txt", codePage);
  if (!opened.source)
    return {"", opened.error};
  Converted converted;
  char buffer[777];
  for (;;) {
    ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
    if (read.error) {
      converted.error = std::move(read.error);
      return converted;
    }
    if (read.bytes == 0)
      return converted;
    converted.bytes.append(buffer, read.bytes);
  }
}

// UTF-8 (as the converter writes it) back to UTF-16 units in the given byte order; empty when it
// is not well-formed.
std::optional<std::string> Utf16Of(const std::string& utf8, bool bigEndian) {
  std::string out;
  const auto unit = [&](std::uint32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > utf8.size())
      return std::nullopt;
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      return std::nullopt;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
    i += length;
  }
  return out;
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const bool bigEndian = input.ConsumeBool();
  const CodePageId codePage = input.ConsumeBool() ? CodePageId::kUtf8 : CodePageId::kShiftJis;
  const auto step = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string units = input.ConsumeRemainingBytesAsString();
  const std::string marked =
      (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + units;

  const Converted whole = Convert(marked, codePage, SIZE_MAX);
  const Converted split = Convert(marked, codePage, step);
  Require(whole.error.kind == split.error.kind, "how the reads split the units never matters");
  if (whole.error) {
    Require(whole.error.kind == FileErrorKind::kInvalidUtf16 ||
                whole.error.kind == FileErrorKind::kUnrepresentable,
            "a failure is broken UTF-16 or a missing character");
    Require(whole.error.path == "u16.txt", "the error names the file");
    Require(codePage != CodePageId::kUtf8 || whole.error.kind != FileErrorKind::kUnrepresentable,
            "UTF-8 holds every character");
    return 0;
  }
  Require(whole.bytes == split.bytes, "how the reads split the units never matters");
  if (codePage == CodePageId::kUtf8) {
    Require(Utf16Of(whole.bytes, bigEndian) == units, "UTF-8 holds exactly the units");
  }
  return 0;
}
