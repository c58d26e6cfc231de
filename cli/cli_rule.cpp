// Laying --key, --end and --code-page over the settings text.
#include "cli/cli_rule.h"

#include <functional>

#include "engine/profile/in_memory_rule_section.h"
#include "engine/profile/rule_section_writer.h"
#include "engine/rule/rule.h"

namespace skerrivel::cli {
namespace {

// Lays the rule options of the command line over the text of the settings, held in memory, and
// returns the changed text. The order matters: the code page is converted first, then begins are
// written, then ends, which need a begin under their key. Layer checks each typed text before it
// is stored, and the first refusal drops the whole section, so no half-changed text is returned.
struct NamedEnd {
  const char* name;
  EndKind kind;
};
constexpr NamedEnd kNamedEnds[] = {
    {"crlf", EndKind::kCrLf}, {"cr", EndKind::kCr}, {"lf", EndKind::kLf}};
// Lets a text be meant literally where it would otherwise be a keyword: "crlf" ends at a line
// break, "text:crlf" at those four letters, and "text:^" begins at the character itself.
constexpr std::string_view kLiteralPrefix = "text:";
// A begin at the line start instead of a begin string.
constexpr std::string_view kLineStart = "^";

// A typed text without the prefix that makes it literal.
std::string_view Literal(std::string_view typed) {
  // Takes off one prefix only, so "text:text:a" gives "text:a". A text shorter than the prefix is
  // compared whole and stays as it is.
  if (typed.substr(0, kLiteralPrefix.size()) == kLiteralPrefix)
    typed.remove_prefix(kLiteralPrefix.size());
  return typed;
}

// Changes A to Z alone; the bytes of other UTF-8 characters pass through untouched.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

class Layer {
 public:
  explicit Layer(const Messages& m) : m_(m) {}

  // Writes a typed text through write, in the code page. Refused when the settings file could not
  // hold it; write refuses a "~".
  Refusal WriteTyped(const std::string& option, const RuleTextArg& arg, std::string_view typed,
                     const CodePage& codePage,
                     const std::function<bool(std::string_view bytes)>& write) {
    const std::string where =
        option + " " + std::to_string(arg.key.value()) + ": \"" + std::string(typed) + "\"";
    // The checks below work on the converted bytes, since that is the form stored. Nine kanji take
    // 27 bytes in UTF-8 but 18 in Shift_JIS, and so fit within 19.
    const std::optional<std::string> bytes = codePage.FromUtf8(typed);
    if (!bytes)
      return m_.Refuse(where + " cannot be written in the rule's code page",
                       where + " はルールの文字コードで書けません");
    if (bytes->size() > kRuleTextMax)
      return m_.Refuse(where + " is longer than 19 bytes", where + " は 19 バイトを超えています");
    if (bytes->find_first_of("\r\n") != std::string::npos)
      return m_.Refuse(where + " holds a line break; end at one with lf, crlf or cr",
                       where + " に改行が含まれています。改行で終えるには lf、crlf、cr を使います");
    // The test for empty comes first because front and back need at least one byte.
    if (!bytes->empty() && (bytes->front() == '\t' || bytes->back() == '\t'))
      return m_.Refuse(where + " begins or ends with a tab, which kep.ini cannot keep",
                       where + " の前後のタブは kep.ini に保存できません");
    // Last of the checks, so that a text refused above never reaches the section.
    if (!write(*bytes))
      return m_.Refuse(where + " holds a \"~\", which kep.ini keeps for spaces",
                       where + " に「~」は使えません (kep.ini では空白を表します)");
    return {};
  }

  // Rewrites the stored rule texts into another code page.
  Refusal Convert(InMemoryRuleSection& section, const CodePage& to) {
    if (const std::optional<std::string> key = section.ConvertTo(to))
      return m_.Refuse("--code-page: " + *key +
                           " of the settings file cannot be written in code page " +
                           to.SettingText(),
                       "--code-page: 設定ファイルの " + *key + " は文字コード " + to.SettingText() +
                           " で書けません");
    return {};
  }

 private:
  const Messages& m_;
};

}  // namespace

ValueOrReason<std::string> LayRuleOver(std::string settingsText, const RuleArgs& args,
                                       const Messages& messages) {
  InMemoryRuleSection section(std::move(settingsText));
  Layer layer(messages);
  CodePage codePage = section.codePage();
  if (args.codePage && *args.codePage != codePage.id()) {
    codePage = CodePage(*args.codePage);
    // Must precede the writes below: they store bytes already in the new code page, which a later
    // conversion would take for the old one.
    if (Refusal refused = layer.Convert(section, codePage))
      return refused;
  }
  RuleSectionWriter writer = section.Writer();
  for (const RuleTextArg& begin : args.begins) {
    // Compares the text as typed, before any prefix is removed, which is what keeps "text:^" a
    // literal begin.
    const bool atLineStart = begin.text == kLineStart;
    const auto write = [&](std::string_view bytes) {
      return writer.WriteBeginText(begin.key, bytes);
    };
    // A begin at the line start keeps no begin string.
    if (atLineStart)
      static_cast<void>(write(""));
    else if (Refusal refused =
                 layer.WriteTyped("--key", begin, Literal(begin.text), codePage, write))
      return refused;
    // Written for both kinds of begin, so a string given now also clears a line start the settings
    // held for that key.
    writer.WriteLineStart(begin.key, atLineStart);
  }
  for (const RuleTextArg& end : args.ends) {
    // Runs after the begins are laid, so a key that gets its begin string from --key in the same
    // command passes.
    if (!section.HasBegin(end.key)) {
      const std::string key = std::to_string(end.key.value());
      return messages.Refuse("--end " + key + ": key " + key + " has no begin string",
                             "--end " + key + ": キー " + key + " に開始文字列がありません");
    }
    std::optional<EndKind> kind;
    // Only the whole text matches a name, in either case: "CRLF" is a line break, "text:lf" is
    // not.
    const std::string lower = AsciiLower(end.text);
    for (const NamedEnd& named : kNamedEnds) {
      if (lower == named.name)
        kind = named.kind;
    }
    const std::string_view literal = Literal(end.text);
    const auto write = [&](std::string_view bytes) { return writer.WriteEndText(end.key, bytes); };
    // A line-break end keeps no text, and an empty one is never refused.
    if (kind)
      static_cast<void>(write(""));
    else if (Refusal refused = layer.WriteTyped("--end", end, literal, codePage, write))
      return refused;
    // Also written for a literal end, as kText, so that a line-break kind stored earlier does not
    // outlive the new text.
    writer.WriteEndKind(end.key, static_cast<int>(kind.value_or(EndKind::kText)));
  }
  return section.Take();
}

}  // namespace skerrivel::cli
