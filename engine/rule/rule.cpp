// The rule's stored form: "~" for spaces, end kinds folded into the end text.
#include "engine/rule/rule.h"

namespace skerrivel {

// Converts rule texts and end kinds between stored and working form, where a stored '~' means a
// space, and supplies column titles.
std::string DecodeRuleText(std::string_view stored) {
  std::string text(stored);
  for (char& c : text) {
    if (c == '~')
      c = ' ';
  }
  return text;
}

std::optional<std::string> EncodeRuleText(std::string_view source) {
  std::string stored(source);
  for (char& c : stored) {
    // A '~' let through would come back from DecodeRuleText as a space, so the whole text is
    // refused.
    if (c == '~')
      return std::nullopt;
    if (c == ' ')
      c = '~';
  }
  return stored;
}

std::string KeyTitle(const RuleKey& key, const CodePage& codePage) {
  if (!key.beginsAtLineStart)
    return key.beginText;
  return codePage.FromUtf8("行頭").value_or("^");
}

EndKind EndKindFromStored(std::string_view stored) {
  // front() on an empty view is undefined, so this test must come first.
  if (stored.empty())
    return EndKind::kText;
  // Later characters are ignored: "12" gives kCrLf, just as "1" does.
  switch (stored.front()) {
    case '1':
      return EndKind::kCrLf;
    case '2':
      return EndKind::kCr;
    case '3':
      return EndKind::kLf;
    default:
      return EndKind::kText;
  }
}

std::string_view LineBreakBytes(EndKind kind) {
  switch (kind) {
    case EndKind::kCrLf:
      return "\r\n";
    case EndKind::kCr:
      return "\r";
    case EndKind::kLf:
      return "\n";
    case EndKind::kText:
      break;
  }
  return {};
}

}  // namespace skerrivel
