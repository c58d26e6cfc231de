// What encoding the first bytes of a text seem to be in, and whether they are valid in a code page.
#pragma once

#include <optional>
#include <string_view>

#include "engine/text/code_page.h"

namespace skerrivel {

enum class TextEncoding { kShiftJis, kEucJp, kUtf8, kUtf16Le, kUtf16Be, kNotText };

// Whether every character of text is valid in the code page. A character cut off by the end of
// text counts as valid: text may be the first bytes of a longer one.
bool ValidInCodePage(std::string_view text, CodePageId codePage);

// The encoding a text as scanned seems to be in (a byte-order mark is gone by then: skipped, or
// the UTF-16 it marked converted), from UTF-16's zero bytes, UTF-8's validity or the byte
// patterns of EUC-JP and Shift_JIS; nullopt when it cannot tell (plain ASCII among them).
std::optional<TextEncoding> GuessEncoding(std::string_view text);

}  // namespace skerrivel
