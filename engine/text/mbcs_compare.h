// The multibyte-aware text comparison used for conditions, groups and sorting.
#pragma once

#include <string_view>

#include "engine/text/code_page.h"

namespace skerrivel {

// -1, 0 or +1. Character by character: a lead byte followed by its other bytes is one character
// valued above every single byte (lead * 256 + trail in Shift_JIS); a character cut off by the end
// of the text counts as the end; any other byte is its unsigned value. Texts end at their length
// or at their first zero byte.
int MbcsCompare(std::string_view a, std::string_view b, const CodePage& codePage);

// The length of the prefix of text that MbcsCompare actually looks at: the text up to its first
// zero byte, without a character cut off at its end. Two texts compare equal exactly when these
// prefixes are equal byte for byte, which lets groups be found by hash.
std::size_t ComparedLength(std::string_view text, const CodePage& codePage);

}  // namespace skerrivel
