// Finding the begin and the end of a key around a stretch of a line.
#include "engine/propose/selection_key.h"

#include <algorithm>
#include <vector>

namespace skerrivel {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}
// Letters, digits and the bytes of multibyte characters make names.
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Letters, digits and "_": what punctuation before a value stops at.
bool IsWordByte(char c) {
  return IsNameByte(c) && c != '-' && c != '.';
}

// Where each character of text starts.
std::vector<std::size_t> CharacterStarts(std::string_view text, const CodePage& codePage) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const auto byte = static_cast<unsigned char>(text[i]);
    if (codePage.id() == CodePageId::kUtf8)
      i += std::max<std::size_t>(1, Utf8SequenceLength(text, i));
    else
      i += codePage.IsLeadByte(byte) ? codePage.CharacterLength(byte) : 1;
  }
  return starts;
}

// Where the begin string starts in before (its characters starting at starts): see the header.
std::size_t BeginStart(std::string_view before, const std::vector<std::size_t>& starts,
                       const std::string& fullWidthColon) {
  const auto character = [&](std::size_t s) {
    const std::size_t at = starts[s];
    return before.substr(at, (s + 1 < starts.size() ? starts[s + 1] : before.size()) - at);
  };
  // Back over the punctuation and spaces just before the stretch.
  std::size_t s = starts.size();
  bool labelMark = false;
  while (s > 0) {
    const std::string_view c = character(s - 1);
    if (c == fullWidthColon || c == "=" || c == ":")
      labelMark = true;
    else if (c.size() != 1 || IsWordByte(c[0]))
      break;
    --s;
  }
  if (labelMark) {
    // A label mark ends a name: the name is the label's, with the quote that opens a JSON name.
    while (s > 0 && (character(s - 1).size() > 1 || IsNameByte(character(s - 1)[0])))
      --s;
    if (s > 0 && character(s - 1) == "\"")
      --s;
    // A label of words at the start of its line ("Order ID : ") is all of it.
    std::size_t first = 0;
    while (first < before.size() && IsSpace(before[first]))
      ++first;
    bool words = true;
    for (std::size_t i = first; i < (s < starts.size() ? starts[s] : before.size()); ++i) {
      const char c = before[i];
      words = words && (IsSpace(c) || (IsNameByte(c) && !(c >= '0' && c <= '9')));
    }
    if (words && before.size() - first <= kRuleTextMax)
      return first;
  }
  std::size_t start = s < starts.size() ? starts[s] : before.size();
  // Cut to 19 bytes at a character's start.
  for (std::size_t t = s; before.size() - start > kRuleTextMax && t < starts.size(); ++t)
    start = starts[t];
  return start;
}

}  // namespace

std::optional<RuleKey> KeyForSelection(std::string_view line, std::size_t from, std::size_t to,
                                       const CodePage& codePage, const std::string& lineBreak) {
  if (from >= to || to > line.size())
    return std::nullopt;
  RuleKey key;
  if (from == 0) {
    key.beginsAtLineStart = true;
  } else {
    const std::string_view before = line.substr(0, from);
    const std::size_t start = BeginStart(before, CharacterStarts(before, codePage),
                                         codePage.FromUtf8("：").value_or(":"));
    key.beginText = std::string(before.substr(start));
    if (key.beginText.empty() || key.beginText.find('~') != std::string::npos ||
        key.beginText.front() == '\t' || key.beginText.back() == '\t')
      return std::nullopt;
  }
  const std::string_view value = line.substr(from, to - from);
  const std::string_view after = line.substr(to);
  if (after.empty()) {
    key.endText = lineBreak;
    return key;
  }
  const std::vector<std::size_t> starts = CharacterStarts(after, codePage);
  for (std::size_t n = 1; n <= starts.size(); ++n) {
    const std::size_t bytes = n < starts.size() ? starts[n] : after.size();
    const std::string_view end = after.substr(0, bytes);
    if (bytes > 3 && n > 1)
      break;
    if (value.find(end) == std::string_view::npos && end.find('~') == std::string_view::npos) {
      key.endText = std::string(end);
      return key;
    }
  }
  // Every short end also stands in the value: the first character still ends it, early.
  key.endText = std::string(after.substr(0, starts.size() > 1 ? starts[1] : after.size()));
  if (key.endText.find('~') != std::string::npos)
    return std::nullopt;
  return key;
}

}  // namespace skerrivel
