// Quoting, fields, the checksum and the making's lines of a partial report.
#include "engine/partial/partial_lines.h"

#include <array>

namespace skerrivel {
namespace {

// AppendQuoted writes capitals only, while HexValue also takes small letters. Text is therefore
// looser than the writer, and it is ReadMaking's comparison with the rewritten lines that refuses
// "\x0a" in a making's line.
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Eight tables, for the CRC of eight bytes at a time ("slicing by 8"): a merge reads every byte
// of every partial through it.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
// tables[0][n] is the CRC step for byte n alone. Each further table carries the one before it over
// one more zero byte, so tables[t][n] stands for byte n with t bytes still to follow it.
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t t = 1; t < 8; ++t) {
    for (std::uint32_t n = 0; n < 256; ++n)
      tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
  }
  return tables;
}
constexpr CrcTables kCrc = MakeCrcTables();

// A condition value that takes part in the test: neither empty nor cut to nothing by a zero byte.
bool TakesPart(std::string_view value) {
  return !value.empty() && value.front() != 0;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (IsControl(byte)) {
      // There are two digits even for a small byte, so text after it cannot be taken for part of
      // it: 0x0A followed by "B" becomes \x0AB and reads back as those two bytes.
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// True leaves rest_ non-empty and at the field's first character, which is why Word and Text may
// call front() unchecked. The space is consumed even if the caller then refuses the field, so a
// failed Word cannot be retried as Text.
bool LineFields::StartField() {
  if (first_) {
    first_ = false;
    return !rest_.empty() && rest_.front() != ' ';
  }
  if (rest_.size() < 2 || rest_.front() != ' ' || rest_[1] == ' ')
    return false;
  rest_.remove_prefix(1);
  return true;
}

std::optional<std::string_view> LineFields::Word() {
  if (!StartField() || rest_.front() == '"')
    return std::nullopt;
  // Without a further space, find gives npos and the minimum takes the rest of the line. The word
  // is a view into the caller's line, not a copy.
  const std::size_t end = std::min(rest_.find(' '), rest_.size());
  const std::string_view word = rest_.substr(0, end);
  rest_.remove_prefix(end);
  return word;
}

std::optional<std::string> LineFields::Text() {
  if (!StartField() || rest_.front() != '"')
    return std::nullopt;
  std::string text;
  std::size_t i = 1;
  for (;; ++i) {
    if (i >= rest_.size())
      return std::nullopt;
    const char c = rest_[i];
    if (c == '"')
      break;
    if (IsControl(static_cast<unsigned char>(c)))
      return std::nullopt;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i + 1 >= rest_.size())
      return std::nullopt;
    const char next = rest_[++i];
    if (next == '"' || next == '\\') {
      text += next;
    } else if (next == 'x' && i + 2 < rest_.size() && HexValue(rest_[i + 1]) >= 0 &&
               HexValue(rest_[i + 2]) >= 0) {
      text += static_cast<char>(HexValue(rest_[i + 1]) * 16 + HexValue(rest_[i + 2]));
      // Steps to the second digit; the loop's ++i then passes it.
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  // Drops everything through the closing quote. Characters stuck to that quote are refused by the
  // next StartField or show up in AtEnd.
  rest_.remove_prefix(i + 1);
  return text;
}

std::optional<std::uint64_t> LineFields::Number() {
  const std::optional<std::string_view> word = Word();
  if (!word || word->empty() || word->size() > 20 || (word->size() > 1 && word->front() == '0'))
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : *word) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. With value 1844674407370955161, digit 5 just
    // fits (the 64-bit maximum), while digit 6 lowers the limit to 1844674407370955160 and is
    // refused.
    if (value > (~std::uint64_t{0} - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
  // Inverting on entry undoes the inversion on return, so a result can be passed back in: a line
  // and then its "\n" give the same CRC as both in one call.
  crc = ~crc;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    // Built byte by byte, lowest first, so the result doesn't depend on the machine's byte order.
    // The first byte has seven after it in the block and so goes through table 7, the last through
    // table 0.
    const std::uint32_t low =
        crc ^ (byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
    crc = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^
          kCrc[4][low >> 24] ^ kCrc[3][byte(i + 4)] ^ kCrc[2][byte(i + 5)] ^ kCrc[1][byte(i + 6)] ^
          kCrc[0][byte(i + 7)];
  }
  for (; i < bytes.size(); ++i)
    crc = kCrc[0][(crc ^ byte(i)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ReadMaking takes the lines in this same order and compares them by index, so a change of order
// or form here must be made there too.
std::vector<std::string> MakingLines(const PartialMaking& making) {
  std::vector<std::string> lines;
  lines.push_back("code-page " + making.codePage.SettingText());
  for (const KeyIndex k : kKeyIndexes) {
    const RuleKey& key = making.rule.keys[k];
    std::string line = "key " + std::to_string(KeyNumberOf(k).value()) + " ";
    AppendQuoted(line, key.beginText);
    line += ' ';
    AppendQuoted(line, key.beginText.empty() ? std::string_view() : key.endText);
    lines.push_back(std::move(line));
  }
  lines.push_back(std::string("csv ") + (making.csv.stripLineBreaks ? "1" : "0") + " " +
                  (making.csv.lineNumbers ? "1" : "0"));
  for (const KeyIndex k : kKeyIndexes) {
    std::vector<std::string_view> values;
    for (const ConditionSlot slot : kConditionSlots) {
      const std::string& value = making.conditions.Value(k, slot);
      if (TakesPart(value))
        values.push_back(value);
    }
    // Without a value that takes part there is nothing to compare, so the line shows "=" whatever
    // notEqual holds. Values close up as well: slots one and three filled are written as two
    // adjacent texts.
    const bool notEqual = !values.empty() && making.conditions.notEqual[k] != 0;
    std::string line =
        "condition " + std::to_string(KeyNumberOf(k).value()) + (notEqual ? " !=" : " =");
    for (const std::string_view value : values) {
      line += ' ';
      AppendQuoted(line, value);
    }
    lines.push_back(std::move(line));
  }
  std::string grouped = "grouped";
  for (const KeyIndex k : kKeyIndexes) {
    if (making.conditions.group[k] != 0) {
      grouped += ' ';
      grouped += std::to_string(KeyNumberOf(k).value());
    }
  }
  lines.push_back(std::move(grouped));
  return lines;
}

}  // namespace skerrivel
