// Laying --key, --end and --code-page over the settings text, and printing the rule back.
#include "cli/cli_rule.h"

#include <array>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "engine/report/csv_report.h"
#include "engine/rule/rule.h"
#include "settings/ini_document.h"

namespace skerrivel::cli {
namespace {

struct NamedEnd {
  const char* name;
  EndKind kind;
};
constexpr NamedEnd kNamedEnds[] = {
    {"crlf", EndKind::kCrLf}, {"cr", EndKind::kCr}, {"lf", EndKind::kLf}};
constexpr std::string_view kLiteralPrefix = "text:";

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The text of the settings under edit, one value at a time, as the rule dialog writes them.
class RuleText {
 public:
  explicit RuleText(std::string text) : text_(std::move(text)) {}

  std::string Read(const std::string& key) const {
    const auto value = FindIniValue(text_, kep::kRuleSection, key);
    return value ? std::string(value->substr(0, kRuleTextMax)) : std::string();
  }
  void Write(const std::string& key, std::string_view value) {
    const IniEdit edit = PlanIniWrite(text_, kep::kRuleSection, key, value);
    text_.replace(edit.offset, edit.eraseLength, edit.insertion);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

class Layer {
 public:
  Layer(const Messages& m, std::string& reason) : m_(m), reason_(reason) {}

  // A typed text as it is stored: in the code page, spaces as "~". Refused when the settings file
  // could not hold it.
  std::optional<std::string> Stored(const std::string& option, const RuleTextArg& arg,
                                    std::string_view typed, const CodePage& codePage) {
    const std::string where =
        option + " " + std::to_string(arg.key.value()) + ": \"" + std::string(typed) + "\"";
    const std::optional<std::string> bytes = codePage.FromUtf8(typed);
    if (!bytes)
      return Refuse(where + " cannot be written in the rule's code page",
                    where + " はルールの文字コードで書けません");
    if (bytes->size() > kRuleTextMax)
      return Refuse(where + " is longer than 19 bytes", where + " は 19 バイトを超えています");
    if (bytes->find_first_of("\r\n") != std::string::npos)
      return Refuse(where + " holds a line break; end at one with lf, crlf or cr",
                    where + " に改行が含まれています。改行で終えるには lf、crlf、cr を使います");
    if (!bytes->empty() && (bytes->front() == '\t' || bytes->back() == '\t'))
      return Refuse(where + " begins or ends with a tab, which kep.ini cannot keep",
                    where + " の前後のタブは kep.ini に保存できません");
    const std::optional<std::string> stored = EncodeRuleText(*bytes);
    if (!stored)
      return Refuse(where + " holds a \"~\", which kep.ini keeps for spaces",
                    where + " に「~」は使えません (kep.ini では空白を表します)");
    return stored;
  }

  // Rewrites the stored rule texts from one code page into another.
  bool Convert(RuleText& text, const CodePage& from, const CodePage& to) {
    std::vector<std::string> keys = {kep::kStart};
    for (const KeyIndex k : kKeyIndexes) {
      keys.push_back(kep::BeginKey(KeyNumberOf(k)));
      keys.push_back(kep::EndKey(KeyNumberOf(k)));
    }
    for (const std::string& key : keys) {
      const std::string stored = text.Read(key);
      const std::string utf8 = from.ToUtf8(stored);
      const std::optional<std::string> back = from.FromUtf8(utf8);
      const std::optional<std::string> converted = to.FromUtf8(utf8);
      if (!back || *back != stored || !converted || converted->size() > kRuleTextMax) {
        Refuse("--code-page: " + key + " of the settings file cannot be written in code page " +
                   to.SettingText(),
               "--code-page: 設定ファイルの " + key + " は文字コード " + to.SettingText() +
                   " で書けません");
        return false;
      }
      if (*converted != stored)
        text.Write(key, *converted);
    }
    return true;
  }

  std::nullopt_t Refuse(const std::string& english, const std::string& japanese) {
    reason_ = m_.Pick(english, japanese);
    return std::nullopt;
  }

 private:
  const Messages& m_;
  std::string& reason_;
};

}  // namespace

std::optional<std::string> LayRuleOver(std::string settingsText, const RuleArgs& args,
                                       const Messages& messages, std::string& reason) {
  const CodePage stored =
      LoadCodePage(ProfileFile::FromBytes(std::filesystem::path(), settingsText));
  RuleText text(std::move(settingsText));
  Layer layer(messages, reason);
  CodePage codePage = stored;
  if (args.codePage && *args.codePage != stored.id()) {
    codePage = CodePage(*args.codePage);
    if (!layer.Convert(text, stored, codePage))
      return std::nullopt;
    text.Write(kep::kCodePage, codePage.SettingText());
  }
  for (const RuleTextArg& begin : args.begins) {
    const auto value = layer.Stored("--key", begin, begin.text, codePage);
    if (!value)
      return std::nullopt;
    text.Write(kep::BeginKey(begin.key), *value);
  }
  for (const RuleTextArg& end : args.ends) {
    if (text.Read(kep::BeginKey(end.key)).empty()) {
      const std::string key = std::to_string(end.key.value());
      return layer.Refuse("--end " + key + ": key " + key + " has no begin string",
                          "--end " + key + ": キー " + key + " に開始文字列がありません");
    }
    std::optional<EndKind> kind;
    const std::string lower = AsciiLower(end.text);
    for (const NamedEnd& named : kNamedEnds) {
      if (lower == named.name)
        kind = named.kind;
    }
    std::string_view literal = end.text;
    if (literal.substr(0, kLiteralPrefix.size()) == kLiteralPrefix)
      literal.remove_prefix(kLiteralPrefix.size());
    std::string endText;
    if (!kind) {
      const auto value = layer.Stored("--end", end, literal, codePage);
      if (!value)
        return std::nullopt;
      endText = *value;
    }
    text.Write(kep::EndKey(end.key), endText);
    text.Write(kep::EndKindKey(end.key),
               std::to_string(static_cast<int>(kind.value_or(EndKind::kText))));
  }
  return text.Take();
}

std::string RuleSection(const ProfileFile& profile) {
  const Rule rule = LoadRule(profile);
  const CsvOptions csv = LoadCsvOptions(profile);
  std::string out = std::string("[") + kep::kRuleSection + "]\n";
  const auto line = [&](const std::string& key, std::string_view value) {
    out += key + "=" + std::string(value) + "\n";
  };
  // Loaded texts hold no "~" (every one was a space), so encoding cannot fail here.
  const auto stored = [](const std::string& text) { return EncodeRuleText(text).value_or(""); };
  if (!rule.startMarker.empty())
    line(kep::kStart, stored(rule.startMarker));
  for (const KeyIndex k : kKeyIndexes)
    line(kep::BeginKey(KeyNumberOf(k)), stored(rule.keys[k].beginText));
  KeyArray<EndKind> kinds{};
  for (const KeyIndex k : kKeyIndexes) {
    const std::string& endText = rule.keys[k].endText;
    // A text end never holds a line break, so line-break bytes can only come from a kind.
    for (const EndKind kind : {EndKind::kCrLf, EndKind::kCr, EndKind::kLf}) {
      if (endText == LineBreakBytes(kind))
        kinds[k] = kind;
    }
    line(kep::EndKey(KeyNumberOf(k)), kinds[k] == EndKind::kText ? stored(endText) : "");
  }
  for (const KeyIndex k : kKeyIndexes)
    line(kep::EndKindKey(KeyNumberOf(k)), std::to_string(static_cast<int>(kinds[k])));
  line(kep::kCsvStripLineBreaks, csv.stripLineBreaks ? "1" : "0");
  line(kep::kCsvLineNumbers, csv.lineNumbers ? "1" : "0");
  line(kep::kCodePage, LoadCodePage(profile).SettingText());
  return out;
}

}  // namespace skerrivel::cli
