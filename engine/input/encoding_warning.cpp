// Deciding whether an input deserves an encoding warning, and its wording.
#include "engine/input/encoding_warning.h"

namespace skerrivel {
namespace {

// The code page an encoding is read with, when the rule can have it.
std::optional<CodePageId> CodePageOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kShiftJis:
      return CodePageId::kShiftJis;
    case TextEncoding::kEucJp:
      return CodePageId::kEucJp;
    case TextEncoding::kUtf8:
      return CodePageId::kUtf8;
    // No code page stands for UTF-16 or for bytes that are not text; nullopt differs from every
    // CodePageId, which EncodingWarningFor relies on.
    default:
      return std::nullopt;
  }
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kShiftJis:
      return "Shift_JIS";
    case TextEncoding::kEucJp:
      return "EUC-JP";
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "UTF-16LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16BE";
    // Left empty: EncodingWarningText has a sentence of its own for this case and returns before
    // it asks for a name.
    case TextEncoding::kNotText:
      break;
  }
  return {};
}

}  // namespace

std::optional<EncodingWarning> EncodingWarningFor(std::string_view path,
                                                  std::string_view firstBytes,
                                                  std::uint64_t recordsFound,
                                                  const CodePage& codePage) {
  if (firstBytes.empty())
    return std::nullopt;
  EncodingWarning warning;
  // Invalid bytes are looked for first, so an input that has them and no records either is
  // reported as kInvalidBytes.
  if (!ValidInCodePage(firstBytes, codePage.id()))
    warning.kind = EncodingWarning::Kind::kInvalidBytes;
  else if (recordsFound == 0)
    warning.kind = EncodingWarning::Kind::kKeyNotFound;
  else
    return std::nullopt;
  warning.path = std::string(path);
  warning.codePage = codePage.id();
  const std::optional<TextEncoding> guess = GuessEncoding(firstBytes);
  // An optional is compared with a plain id here, so a guess of UTF-16 or not text is kept
  // whatever the rule's code page. A guess that agrees with the rule is dropped: a Shift_JIS file
  // without key 1, read as Shift_JIS, gets the warning but no hint about its encoding.
  if (guess && CodePageOf(*guess) != codePage.id())
    warning.seemsToBe = guess;
  return warning;
}

std::string EncodingWarningText(const EncodingWarning& warning, bool japanese) {
  // Copied into a string within this statement, since the CodePage made here is gone at its end.
  const std::string codePage(CodePage(warning.codePage).Name());
  std::string text;
  if (warning.kind == EncodingWarning::Kind::kInvalidBytes) {
    text = japanese ? warning.path + " には " + codePage + " で読めないバイトがあります。"
                    : warning.path + ": holds bytes that are not valid " + codePage;
  } else {
    text = japanese ? warning.path + " にはキー 1 の検索開始文字列が見つかりません。"
                    : warning.path + ": key 1's begin string was not found";
  }
  if (!warning.seemsToBe)
    return text;
  // Has to come before the name is looked up, as EncodingName gives an empty one for kNotText.
  if (*warning.seemsToBe == TextEncoding::kNotText)
    return text +
           (japanese ? "テキストファイルではないようです。" : "; it does not seem to be text");
  const std::string name(EncodingName(*warning.seemsToBe));
  return text +
         (japanese ? "文字コードは " + name + " のようです。" : "; it seems to be in " + name);
}

}  // namespace skerrivel
