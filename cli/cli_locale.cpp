// Reading the locale variables as gettext and the C library do.
#include "cli/cli_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace skerrivel::cli {
namespace {

// The first of the variables that is set and not empty; empty when none is.
std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
      return value;
  }
  return {};
}

bool IsPlainCLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Lower case without '-' and '_': "EUC-JP", "eucJP" and "euc_jp" alike.
std::string Folded(std::string_view text) {
  std::string folded;
  for (const char c : text) {
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Japanese, English, or neither (a language that has no messages here).
enum class Language { kJapanese, kEnglish, kOther };

Language LanguageOf(std::string_view name) {
  if (name.rfind("ja", 0) == 0)
    return Language::kJapanese;
  if (name.rfind("en", 0) == 0 || IsPlainCLocale(std::string(name)))
    return Language::kEnglish;
  return Language::kOther;
}

}  // namespace

bool IsUtf8Charset(std::string_view charset) {
  return Folded(charset) == "utf8";
}

std::optional<CodePageId> CodePageOfCharset(std::string_view charset) {
  const std::string folded = Folded(charset);
  if (folded == "utf8")
    return CodePageId::kUtf8;
  if (folded == "eucjp")
    return CodePageId::kEucJp;
  // glibc's name for the Shift_JIS of a ja_JP.SJIS locale, and Windows' code page 932.
  if (folded == "shiftjis" || folded == "sjis" || folded == "cp932" || folded == "windows31j")
    return CodePageId::kShiftJis;
  return std::nullopt;
}

std::string CharsetOfLocale(const std::string& name) {
  if (!name.empty()) {
    if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), nullptr)) {
      const std::string charset = ::nl_langinfo_l(CODESET, locale);
      ::freelocale(locale);
      return charset;
    }
  }
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    // glibc's aliases for names without a character set.
    if (name.rfind("ja", 0) == 0)
      return "EUC-JP";
    return IsPlainCLocale(name) ? "ANSI_X3.4-1968" : "ISO-8859-1";
  }
  const std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  const std::string folded = Folded(codeset);
  if (folded == "utf8")
    return "UTF-8";
  if (folded == "eucjp" || folded == "ujis")
    return "EUC-JP";
  if (folded == "sjis" || folded == "shiftjis" || folded == "cp932" || folded == "windows31j")
    return "CP932";
  return codeset;
}

LocaleChoice LocaleFromEnvironment() {
  LocaleChoice choice;
  const std::string messages = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
  choice.japanese = LanguageOf(messages) == Language::kJapanese;
  // LANGUAGE lists the languages wanted, best first; like gettext, it counts only when the
  // locale is not C.
  const std::string languages = FirstSet({"LANGUAGE"});
  if (!IsPlainCLocale(messages) && !languages.empty()) {
    std::size_t start = 0;
    while (start <= languages.size()) {
      const std::size_t end = std::min(languages.find(':', start), languages.size());
      const Language language = LanguageOf(std::string_view(languages).substr(start, end - start));
      if (end > start && language != Language::kOther) {
        choice.japanese = language == Language::kJapanese;
        break;
      }
      start = end + 1;
    }
  }
  choice.charset = CharsetOfLocale(FirstSet({"LC_ALL", "LC_CTYPE", "LANG"}));
  return choice;
}

}  // namespace skerrivel::cli
