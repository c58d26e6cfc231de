// A key made from a stretch of a line that the user picked out: its begin is the label before it
// on the line, its end what follows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// The key that takes line[from, to) (bytes of codePage, without the line break): the line start
// for a stretch at the start of its line; else the text before it when that is a rule text's 19
// bytes at most (indentation aside), or the label just before it ("name=", "\"name\": \"", a name
// and a colon), or the punctuation just before it. Its end: the line break lineBreak at the end of
// the line, else the shortest text after it (at most three bytes) that the value does not hold.
// nullopt for an empty stretch or one whose begin kep.ini could not keep.
std::optional<RuleKey> KeyForSelection(std::string_view line, std::size_t from, std::size_t to,
                                       const CodePage& codePage, const std::string& lineBreak);

}  // namespace skerrivel
