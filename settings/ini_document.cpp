// Line-by-line reading of INI bytes: where a value lies, and where a new key or section goes.
#include "settings/ini_document.h"

#include <unordered_set>

namespace skerrivel {
namespace {

// None of these three bytes is a blank, so if they were left in place ParseLine would take them as
// part of the first line's name and miss a '[' right after them.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t';
}
bool IsLineBreak(char byte) {
  return byte == '\r' || byte == '\n';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Bytes outside 'A' to 'Z' pass unchanged whatever the locale, so the UTF-8 bytes of an accented
// letter must match exactly.
char AsciiLower(char byte) {
  return (byte >= 'A' && byte <= 'Z') ? char(byte - 'A' + 'a') : byte;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

std::size_t BodyStart(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// One line: [begin, contentEnd) is its text, [contentEnd, end) its line break (possibly none).
struct Line {
  std::size_t begin = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
};

class LineReader {
 public:
  // Reading starts behind the byte-order mark, yet positions still count from the start of text,
  // so they can serve as splice offsets without correction.
  explicit LineReader(std::string_view text) : text_(text), position_(BodyStart(text)) {}

  // Each line begins where the one before ended. "a\r\nb" gives begin 0, contentEnd 1, end 3, then
  // 3, 4, 4. A text that ends with a line break yields no empty line after it.
  bool Next(Line& line) {
    if (position_ >= text_.size()) {
      return false;
    }
    line.begin = position_;
    const std::size_t lineBreak = text_.find_first_of("\r\n", position_);
    if (lineBreak == std::string_view::npos) {
      line.contentEnd = line.end = text_.size();
    } else {
      line.contentEnd = lineBreak;
      // CR LF has to count as one break: a key inserted at a line's end would otherwise land
      // between the two bytes.
      const bool crlf =
          text_[lineBreak] == '\r' && lineBreak + 1 < text_.size() && text_[lineBreak + 1] == '\n';
      line.end = lineBreak + (crlf ? 2 : 1);
    }
    position_ = line.end;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t position_;
};

enum class LineKind { kSection, kKey, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;
  // Absolute offsets of a key's value, blanks excluded.
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

ParsedLine ParseLine(std::string_view text, const Line& line) {
  const std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
  std::size_t first = 0;
  while (first < content.size() && IsBlank(content[first])) {
    ++first;
  }
  ParsedLine parsed;
  if (first == content.size() || content[first] == ';') {
    return parsed;
  }
  if (content[first] == '[') {
    const std::size_t close = content.rfind(']');
    if (close != std::string_view::npos && close > first) {
      parsed.kind = LineKind::kSection;
      parsed.name = TrimBlanks(content.substr(first + 1, close - first - 1));
    }
    // Returns even when no ']' was found, so "[x=1" stays kOther instead of being read as a key
    // named "[x".
    return parsed;
  }
  // Only the first '=' separates: "url = a=b" has the name "url" and the value "a=b".
  const std::size_t equals = content.find('=', first);
  if (equals == std::string_view::npos) {
    return parsed;
  }
  parsed.kind = LineKind::kKey;
  parsed.name = TrimBlanks(content.substr(first, equals - first));
  std::size_t valueBegin = equals + 1;
  std::size_t valueEnd = content.size();
  // Moving indexes keeps a position even for an empty value: for "k=  " both stop at 4, and a
  // write then inserts there.
  while (valueBegin < valueEnd && IsBlank(content[valueBegin])) {
    ++valueBegin;
  }
  while (valueEnd > valueBegin && IsBlank(content[valueEnd - 1])) {
    --valueEnd;
  }
  // From offsets in the line to offsets in the text: "k = v" on a line beginning at 10 has its
  // value at [14, 15).
  parsed.valueBegin = line.begin + valueBegin;
  parsed.valueEnd = line.begin + valueEnd;
  return parsed;
}

// What a single pass over the text learns about section/key. The pass stops at the key, or at the
// end of the first section of that name.
struct Location {
  bool sectionFound = false;
  bool keyFound = false;
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
  // The last key line of the section, or its header when it has no keys: a new key follows it.
  Line lastLineOfKeys;
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  Location location;
  LineReader reader(text);
  Line line;
  while (reader.Next(line)) {
    const ParsedLine parsed = ParseLine(text, line);
    if (parsed.kind == LineKind::kSection) {
      // Any further header ends the search, even one repeating the name. A key held only by a
      // later duplicate section thus counts as missing, and a write adds it to the first section,
      // where the next lookup finds it.
      if (location.sectionFound) {
        break;
      }
      if (SameName(parsed.name, section)) {
        location.sectionFound = true;
        location.lastLineOfKeys = line;
      }
    } else if (parsed.kind == LineKind::kKey && location.sectionFound) {
      // Only key lines move this on, so a new key goes above the blank lines and comments that
      // follow the section's last key.
      location.lastLineOfKeys = line;
      if (SameName(parsed.name, key)) {
        location.keyFound = true;
        location.valueBegin = parsed.valueBegin;
        location.valueEnd = parsed.valueEnd;
        break;
      }
    }
  }
  return location;
}

std::string_view LineBreakStyle(std::string_view text) {
  const std::size_t lineBreak = text.find_first_of("\r\n");
  if (lineBreak == std::string_view::npos || text[lineBreak] == '\n') {
    return "\n";
  }
  const bool crlf = lineBreak + 1 < text.size() && text[lineBreak + 1] == '\n';
  return crlf ? "\r\n" : "\r";
}

}  // namespace

std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key) {
  const Location location = Locate(text, section, key);
  if (!location.keyFound) {
    return std::nullopt;
  }
  // A key with nothing after its '=' gives an empty view, which differs from the nullopt of a
  // missing key.
  return text.substr(location.valueBegin, location.valueEnd - location.valueBegin);
}

IniValues::IniValues(std::string_view text) {
  // Only the first section of a name is ever seen, and in it the first key of a name.
  std::unordered_set<std::string> sections;
  bool inSeenSection = false;
  std::string section;
  LineReader reader(text);
  Line line;
  while (reader.Next(line)) {
    const ParsedLine parsed = ParseLine(text, line);
    if (parsed.kind == LineKind::kSection) {
      section = LowerName(parsed.name);
      // insert reports false for a name met before, which skips all keys of the repeated section:
      // after "[A]" and "[a]", only those under "[A]" are stored. Keys before the first header are
      // skipped because the flag starts out false.
      inSeenSection = sections.insert(section).second;
    } else if (parsed.kind == LineKind::kKey && inSeenSection) {
      // try_emplace leaves an existing entry alone, so the first key of a name wins. The line
      // break in between keeps section "ab" with key "c" apart from section "a" with key "bc".
      values_.try_emplace(section + '\n' + LowerName(parsed.name),
                          text.substr(parsed.valueBegin, parsed.valueEnd - parsed.valueBegin));
    }
  }
}

std::optional<std::string_view> IniValues::Find(std::string_view section,
                                                std::string_view key) const {
  const auto found = values_.find(LowerName(section) + '\n' + LowerName(key));
  if (found == values_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::string IniValues::LowerName(std::string_view name) {
  std::string lower;
  for (const char byte : TrimBlanks(name)) {
    lower += AsciiLower(byte);
  }
  return lower;
}

IniEdit PlanIniWrite(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value) {
  const Location location = Locate(text, section, key);
  IniEdit edit;
  if (location.keyFound) {
    // Only the value's own bytes are replaced, so the blanks around it stay: writing "new" over "k
    // = old" erases 3 bytes at offset 4. An empty value erases nothing.
    edit.offset = location.valueBegin;
    edit.eraseLength = location.valueEnd - location.valueBegin;
    edit.insertion = value;
    return edit;
  }

  const std::string_view lineBreak = LineBreakStyle(text);
  const auto appendKeyLine = [&] {
    edit.insertion.append(key).append("=").append(value).append(lineBreak);
  };
  if (location.sectionFound) {
    const Line& anchor = location.lastLineOfKeys;
    // For "[s]\na=1" and b=2 the anchor ends at 7 without a line break, so "\nb=2\n" is inserted
    // at 7.
    edit.offset = anchor.end;
    // Only the file's last line can lack a line break.
    if (anchor.contentEnd == anchor.end) {
      edit.insertion.append(lineBreak);
    }
    appendKeyLine();
    return edit;
  }

  edit.offset = text.size();
  // A text that is empty or holds only the byte-order mark gets no line break first, so the header
  // becomes its first line.
  if (text.size() > BodyStart(text) && !IsLineBreak(text.back())) {
    edit.insertion.append(lineBreak);
  }
  edit.insertion.append("[").append(section).append("]").append(lineBreak);
  appendKeyLine();
  return edit;
}

// PlanIniWrite inserts what it is given without these checks, so ask here before calling it: a
// line break inside a value would start a new line there.
bool CanWriteIniValue(std::string_view section, std::string_view key, std::string_view value) {
  const auto hasLineBreak = [](std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
  };
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
    return false;
  }
  // Leading blanks are dropped because ParseLine skips them too: " ;x" would be read back as a
  // comment just like ";x".
  const std::string_view trimmedKey = TrimBlanks(key);
  if (trimmedKey.find('=') != std::string_view::npos) {
    return false;
  }
  // An empty key passes, since "=v" reads back as a key with an empty name. The test also keeps
  // front() from being called on an empty view.
  return trimmedKey.empty() || (trimmedKey.front() != ';' && trimmedKey.front() != '[');
}

}  // namespace skerrivel
