// The pieces of a partial report's lines: quoted texts that carry any byte, the fields of a line,
// the checksum, and the lines that say what made the groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/partial/partial_report.h"

namespace skerrivel {

// The first word of every partial report's first line, before its version.
inline constexpr std::string_view kPartialMagic = "skerrivel-partial";

// Appends bytes between double quotes: a quote and a backslash led by a backslash, each control
// byte (0x00-0x1F, 0x7F) as \xHH, every other byte as it is. So a line never holds a raw CR, LF
// or NUL, and any bytes come back exactly, also invalid UTF-8 or half a double-byte character.
void AppendQuoted(std::string& out, std::string_view bytes);

// Reads a line's fields from the left: one space between two fields, none at either end.
class LineFields {
 public:
  explicit LineFields(std::string_view line) : rest_(line) {}

  // A bare word: up to the next space or the end.
  std::optional<std::string_view> Word();
  // A text as AppendQuoted writes it.
  std::optional<std::string> Text();
  // Decimal digits, without a leading zero unless the number is 0, that fit 64 bits.
  std::optional<std::uint64_t> Number();
  bool AtEnd() const { return rest_.empty(); }

 private:
  // Steps over the space before a field; false at the end or where none is.
  bool StartField();

  std::string_view rest_;
  bool first_ = true;
};

// CRC-32 (the polynomial of gzip and zip) of bytes, continued from crc (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes);

// What made the groups, as the lines after the version line, each without its LF: the code
// page, the five keys, the CSV options, the five keys' conditions and the grouped keys. Two
// makings give the same lines exactly when their groups can be summed: a key without a begin
// string shows no end, a condition keeps only the values that take part.
std::vector<std::string> MakingLines(const PartialMaking& making);

}  // namespace skerrivel
