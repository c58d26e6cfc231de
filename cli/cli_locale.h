// What the user's locale asks of the batch command's texts: the language of its messages (LC_ALL,
// LC_MESSAGES, LANG, and LANGUAGE's list of languages, as gettext reads them) and the character
// set of the terminal (LC_ALL, LC_CTYPE, LANG).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/text/code_page.h"

namespace skerrivel::cli {

struct LocaleChoice {
  bool japanese = false;
  // The locale's character set as iconv names it ("UTF-8", "EUC-JP", "ANSI_X3.4-1968"...).
  std::string charset = "UTF-8";
};

// From the environment as it is now.
LocaleChoice LocaleFromEnvironment();

// The character set a locale name stands for: the installed locale's own, else the one its name
// gives after the '.', else glibc's for the bare name ("ja_JP" is EUC-JP, "C" is ASCII).
std::string CharsetOfLocale(const std::string& name);

// Whether charset is UTF-8, however it is spelled ("UTF-8", "utf8").
bool IsUtf8Charset(std::string_view charset);

// The code page that writes charset, when it is one of the three; nullopt for any other.
std::optional<CodePageId> CodePageOfCharset(std::string_view charset);

}  // namespace skerrivel::cli
