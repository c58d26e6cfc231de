// Fuzzes the UTF-16 converter: whatever the units, a text comes out, up to a broken unit that is
// named with the file, or a file error names the file; how the reads split the units never
// matters; a UTF-8 result holds exactly the units, or those before the broken one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input/input_decoding.h"
#include "fuzz/fuzz_check.h"
#include "tests/kit/memory_source.h"

namespace skerrivel {
namespace {

using fuzz::Require;

struct Converted {
  std::string bytes;
  FileError error;
  FileError damage;
};

Converted Convert(const std::string& input, CodePageId codePage, std::size_t step) {
  auto raw = std::make_unique<testing::MemorySource>(
      input, testing::MemorySourceOptions{.readSizes = {step}, .positionedReaders = false});
  OpenedSource opened = DecodeInput(std::move(raw), "u16.txt", codePage);
  if (!opened.source)
    return {"", opened.error, {}};
  Converted converted;
  char buffer[777];
  for (;;) {
    ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
    if (read.error) {
      converted.error = std::move(read.error);
      return converted;
    }
    if (read.bytes == 0) {
      converted.damage = opened.source->Damage();
      return converted;
    }
    converted.bytes.append(buffer, read.bytes);
  }
}

// UTF-8 (as the converter writes it) back to UTF-16 units in the given byte order; empty when it
// is not well-formed.
std::optional<std::string> Utf16Of(const std::string& utf8, bool bigEndian) {
  std::string out;
  // Appends one unit as two bytes: 0x3042 becomes 30 42 in big-endian order and 42 30 in
  // little-endian order.
  const auto unit = [&](std::uint32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The final 2 also catches 0x80 to 0xC1, which cannot start a character; the next test refuses
    // them. That test also makes sure the whole sequence lies within the string before the loop
    // reads it.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > utf8.size())
      return std::nullopt;
    // The mask strips the length bits from the lead byte. For E3 81 82 it is 0x0F, leaving 3; the
    // next two bytes make that 0xC1 and then 0x3042. A single byte is taken as it is, since the
    // mask would drop its bit 6.
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Surrogates are not characters of their own, and a lead byte of F4 can still reach values
    // above 0x10FFFF.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      return std::nullopt;
    // Characters above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D and
    // DE00.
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

// Whether units start with a unit that is broken there: a lone low half, a high half without a
// low half after it, or a single byte.
bool BreaksAtStart(std::string_view units, bool bigEndian) {
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(units[i + k]); };
    return bigEndian ? (byte(0) << 8 | byte(1)) : (byte(1) << 8 | byte(0));
  };
  if (units.size() < 2)
    return true;
  const std::uint32_t u = unit(0);
  if (u < 0xD800 || u > 0xDFFF)
    return false;
  if (u >= 0xDC00 || units.size() < 4)
    return true;
  const std::uint32_t low = unit(2);
  return low < 0xDC00 || low > 0xDFFF;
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
    Require(whole.error.kind == FileErrorKind::kUnrepresentable,
            "a failure is a missing character");
    Require(whole.error.path == "u16.txt", "the error names the file");
    Require(codePage != CodePageId::kUtf8, "UTF-8 holds every character");
    return 0;
  }
  Require(whole.bytes == split.bytes && whole.damage.kind == split.damage.kind,
          "how the reads split the units never matters");
  if (whole.damage) {
    Require(whole.damage.kind == FileErrorKind::kInvalidUtf16, "damage is broken UTF-16");
    Require(whole.damage.path == "u16.txt", "the damage names the file");
  }
  if (codePage == CodePageId::kUtf8) {
    const std::optional<std::string> back = Utf16Of(whole.bytes, bigEndian);
    Require(back.has_value(), "the text is well-formed UTF-8");
    if (whole.damage) {
      // The units before the broken one, and no more: what is left starts with a broken unit.
      Require(units.starts_with(*back) && back->size() < units.size(),
              "a broken text is the units before the fault");
      const std::string_view rest = std::string_view(units).substr(back->size());
      Require(BreaksAtStart(rest, bigEndian), "the text stops at the broken unit");
    } else {
      Require(*back == units, "UTF-8 holds exactly the units");
    }
  }
  return 0;
}
