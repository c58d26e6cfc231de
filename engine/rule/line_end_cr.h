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

// The value of such a key as it is compared: the part MbcsCompare reads (ComparedLength) without
// one CR at its end, and then without a character that this leaves cut off. A value whose
// compared part ends in no CR comes back whole.
std::string_view WithoutLineEndCr(std::string_view value, const CodePage& codePage);

}  // namespace skerrivel
