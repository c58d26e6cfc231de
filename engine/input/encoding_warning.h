// The warning about one input that the rule could not read as text of its code page: bytes not
// valid in it, or key 1's begin string never found, with the encoding the input seems to be in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/code_page.h"
#include "engine/text/encoding_guess.h"

namespace skerrivel {

struct EncodingWarning {
  enum class Kind { kInvalidBytes, kKeyNotFound };
  Kind kind = Kind::kKeyNotFound;
  std::string path;  // as the user named it
  CodePageId codePage = CodePageId::kShiftJis;
  // Only when it can tell and it is not the rule's code page.
  std::optional<TextEncoding> seemsToBe;
};

// The warning for one input, from its first bytes as scanned and the records found in it (key 1's
// begin string seen, before the search conditions), or nullopt when there is nothing to say. An
// empty text gives none.
std::optional<EncodingWarning> EncodingWarningFor(std::string_view path,
                                                  std::string_view firstBytes,
                                                  std::uint64_t recordsFound,
                                                  const CodePage& codePage);

// The warning as one line of UTF-8, naming the file: Japanese (the window's) or English.
std::string EncodingWarningText(const EncodingWarning& warning, bool japanese);

}  // namespace skerrivel
