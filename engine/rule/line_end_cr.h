// The CR that a value ended at LF keeps on text with CR LF line ends: the value's bytes are the
// text's, but nothing shows that CR (a cell is drawn on one line, CSV1 drops line breaks). So
// wherever values are compared (conditions, groups, sorting, tallies), such a key's values are
// taken without it: two values that look the same are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// Whether the key's values may end in a line end's CR: they end at LF. Values ended at CR LF, CR
// or an end string lose their line break, or never met one: a CR at their end is the text's.
bool KeepsLineEndCr(const RuleKey& key);

// A set of keys, or of a row's cells: bit i for the i-th.
using LineEndCrBits = std::uint32_t;
inline bool HasBit(LineEndCrBits bits, std::size_t i) {
  return ((bits >> i) & 1u) != 0;
}
// The keys of the rule that KeepsLineEndCr, by key index.
LineEndCrBits LineEndCrKeys(const Rule& rule);

namespace internal {
std::string_view WithoutCrEndingComparedPart(std::string_view value, const CodePage& codePage);
}  // namespace internal

// The value of such a key as it is compared: the part MbcsCompare reads (ComparedLength) without
// one CR at its end, and then without a character that this leaves cut off. A value whose
// compared part ends in no CR comes back whole. The value holds no zero byte (as ValueSet::Value
// and a table's cells give it). Inline: conditions ask it of every record.
inline std::string_view WithoutLineEndCr(std::string_view value, const CodePage& codePage) {
  // The compared part leaves out at most a character cut off at the end, two bytes or less: a CR
  // that ends it is among the last three bytes.
  const std::size_t size = value.size();
  const auto crAt = [&](std::size_t back) { return size >= back && value[size - back] == '\r'; };
  if (!crAt(1) && !crAt(2) && !crAt(3))
    return value;
  // The common case, a CR after two ASCII bytes (or fewer before it): no lead byte can make it
  // part of a character or be cut off by leaving it out.
  const auto asciiAt = [&](std::size_t back) {
    return size < back || static_cast<unsigned char>(value[size - back]) < 0x80;
  };
  if (crAt(1) && asciiAt(2) && asciiAt(3))
    return value.substr(0, size - 1);
  return internal::WithoutCrEndingComparedPart(value, codePage);
}

}  // namespace skerrivel
