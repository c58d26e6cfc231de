// Numbers held as text (counts, widths, code pages), read back as the program always has.
#pragma once

#include <string_view>

namespace skerrivel {

// A number held as text, read from its leading digits as atoi does (leading blanks and one sign
// allowed); a text without digits reads as 0; values beyond the int range are clamped.
int ReadLeadingNumber(std::string_view text);

}  // namespace skerrivel
