// Finding labelled and unlabelled fields in a line, a character at a time.
#include "engine/propose/line_fields.h"

#include <algorithm>

#include "engine/rule/rule.h"

namespace skerrivel {
namespace {

// Fields looked at in one line: enough for any record, few enough for a line of a gigabyte.
constexpr std::size_t kMostFieldsPerLine = 64;
// Labels at the start of a line are short; longer text before a colon is a sentence.
constexpr std::size_t kMostLabelBytes = 48;
// Two gaps make three words: "Last login time:" can be a label, "The last login time:" cannot.
constexpr std::size_t kMostLabelGaps = 2;

// Compares ranges directly instead of calling isdigit, so bytes from 0x80 up, negative where char
// is signed, are plainly not digits.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// A byte of a name: letters, digits, "_", "-", "." and any byte of a multibyte character.
bool IsNameByte(char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}
// What may stand before a name that a "=" follows.
bool OpensName(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '&' || c == '?' || c == '|' ||
         c == '{' || c == '(' || c == '[' || c == '"' || c == '\'';
}
// What ends an unquoted value after "=".
bool ClosesValue(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '&' || c == '|' || c == ')' ||
         c == ']' || c == '}';
}

// The time at the start of a line: digits joined by "-", "/", ":", ".", ",", "+", "T" or a
// space, with four digits at least and one of "-", "/", ":"; its length, or 0.
std::size_t LeadingTime(std::string_view line) {
  // For "2024-05-01 12:34:56.789 INFO" the walk takes 23 bytes and stops at the space before
  // "INFO", which has no digit after it.
  std::size_t digits = 0;
  bool dateOrTime = false;
  std::size_t i = 0;
  const auto digitAt = [&](std::size_t at) { return at < line.size() && IsDigit(line[at]); };
  while (i < line.size()) {
    const char c = line[i];
    if (IsDigit(c)) {
      ++digits;
      ++i;
      continue;
    }
    // A separator counts only between two digits, so one that trails the time stays outside it:
    // "12:00: start" gives 5, and the second colon is left to be the closer.
    const bool between = i > 0 && digitAt(i - 1) && digitAt(i + 1);
    if (between && (c == '-' || c == '/' || c == ':')) {
      dateOrTime = true;
      ++i;
    } else if (between && (c == '.' || c == ',' || c == '+' || c == 'T' || c == ' ')) {
      ++i;
    } else if (c == 'Z' && i > 0 && digitAt(i - 1)) {
      ++i;
    } else {
      break;
    }
  }
  return digits >= 4 && dateOrTime && digitAt(0) ? i : 0;
}

}  // namespace

// A code page that has no full-width colon falls back to ":", and ColonLabel's two tests then look
// for the same byte.
LineFieldFinder::LineFieldFinder(const CodePage& codePage)
    : codePage_(codePage), fullWidthColon_(codePage.FromUtf8("：").value_or(":")) {}

// The length of the character at i, which must lie inside the line. A character cut off at the
// line's end is shortened to what is left, so a walk by Step lands on line.size() and not past it.
std::size_t LineFieldFinder::Step(std::string_view line, std::size_t i) const {
  const auto byte = static_cast<unsigned char>(line[i]);
  if (!codePage_.IsLeadByte(byte))
    return 1;
  return std::min(codePage_.CharacterLength(byte), line.size() - i);
}

// Makes a begin string fit kRuleTextMax by dropping whole characters from its front, since its
// tail has to touch the value. Three bytes too many move from by 3 over single-byte characters,
// but by 4 over two-byte ones. On refusal from is unchanged; "~" is refused because a stored rule
// text keeps it for spaces.
bool LineFieldFinder::FitBegin(std::string_view line, std::size_t& from, std::size_t to) const {
  std::size_t start = from;
  while (to - start > kRuleTextMax && start < to)
    start += Step(line, start);
  const std::string_view begin = line.substr(start, to - start);
  if (begin.empty() || begin.find('~') != std::string_view::npos || begin.front() == '\t' ||
      begin.back() == '\t')
    return false;
  from = start;
  return true;
}

// Takes a label after optional indentation, with the rest of the line as its value. In "  Status :
// OK" the begin string is "Status : " from 2, and the value runs from 11 to 13; the empty closer
// means that it ends with the line.
bool LineFieldFinder::ColonLabel(std::string_view line, LineField& field) const {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    ++i;
  const std::size_t labelStart = i;
  bool named = false;
  std::size_t colonAt = std::string_view::npos;
  std::size_t colonBytes = 0;
  while (i < line.size() && i - labelStart <= kMostLabelBytes) {
    const char c = line[i];
    if (line.compare(i, fullWidthColon_.size(), fullWidthColon_) == 0 || c == ':') {
      colonAt = i;
      colonBytes = c == ':' ? 1 : fullWidthColon_.size();
      break;
    }
    // Only "name = value", with a space before the sign, is a label here. "name=value" fails the
    // test below and is left to Labelled, which in turn passes over the spaced form because its
    // name run is empty at the "=".
    if (c == '=' && i > labelStart && line[i - 1] == ' ') {
      colonAt = i;
      colonBytes = 1;
      break;
    }
    if (c == '"' || c == '[' || c == ']' || c == '{' || c == '}' || c == '<' || c == '>' ||
        c == '(' || c == ')' || c == '=' || c == ',' || c == ';' || c == '|' || c == '\t')
      return false;
    // At least one letter or non-ASCII character is required, so that the "12" of "12:34" is no
    // label.
    named = named || IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80;
    i += Step(line, i);
  }
  if (colonAt == std::string_view::npos || colonAt == labelStart || !named)
    return false;
  // A label is a few words; more before a colon make a sentence.
  std::string_view label = line.substr(labelStart, colonAt - labelStart);
  // The spaces before the colon are cut first, so they do not count as a gap; a run of several
  // spaces between words counts once.
  label = label.substr(0, label.find_last_not_of(' ') + 1);
  std::size_t gaps = 0;
  for (std::size_t k = 1; k < label.size(); ++k)
    gaps += label[k] == ' ' && label[k - 1] != ' ' ? 1 : 0;
  if (gaps > kMostLabelGaps)
    return false;
  if (line.substr(colonAt + colonBytes, 2) == "//")
    return false;  // an address, not a label
  std::size_t valueStart = colonAt + colonBytes;
  while (valueStart < line.size() && line[valueStart] == ' ')
    ++valueStart;
  std::size_t from = labelStart;
  if (!FitBegin(line, from, valueStart))
    return false;
  field = LineField{FieldKind::kLabel,
                    std::string(line.substr(from, valueStart - from)),
                    from,
                    valueStart,
                    line.size(),
                    "",
                    from == labelStart};
  return true;
}

// Reads a quoted key and its value from the quote at i, and returns where Labelled goes on, which
// is always beyond i so that its loop advances. For {"id": 42} it starts at 1, adds the value from
// 7 to 9 with closer "}", and returns 9.
std::size_t LineFieldFinder::JsonField(std::string_view line, std::size_t i,
                                       std::vector<LineField>& fields) const {
  const std::size_t keyEnd = line.find('"', i + 1);
  if (keyEnd == std::string_view::npos || keyEnd == i + 1 || keyEnd - i > kMostLabelBytes)
    return i + 1;
  std::size_t j = keyEnd + 1;
  while (j < line.size() && line[j] == ' ')
    ++j;
  if (j >= line.size() || line[j] != ':')
    return i + 1;
  ++j;
  while (j < line.size() && line[j] == ' ')
    ++j;
  if (j >= line.size())
    return j;
  std::size_t valueStart = j;
  std::size_t valueEnd = j;
  std::string closer;
  if (line[j] == '"') {
    // The opening quote goes into the begin string, so the value itself starts after it.
    valueStart = j + 1;
    valueEnd = valueStart;
    // A quote that a backslash escapes does not end the value.
    while (valueEnd < line.size() && !(line[valueEnd] == '"' && line[valueEnd - 1] != '\\'))
      valueEnd += Step(line, valueEnd);
    // A string with no closing quote gives no field, and the rest of the line is skipped as part
    // of it.
    if (valueEnd >= line.size())
      return line.size();
    closer = "\"";
  } else if (IsDigit(line[j]) || line[j] == '-' || line[j] == 't' || line[j] == 'f' ||
             line[j] == 'n') {
    while (valueEnd < line.size() && line[valueEnd] != ',' && line[valueEnd] != '}' &&
           line[valueEnd] != ' ')
      ++valueEnd;
    closer = valueEnd < line.size() ? std::string(1, line[valueEnd]) : std::string();
  } else {
    return j;  // an object or a list: its own keys come next
  }
  std::size_t from = i;
  std::size_t firstNonSpace = 0;
  while (firstNonSpace < i &&
         (line[firstNonSpace] == ' ' || line[firstNonSpace] == '\t' || line[firstNonSpace] == '{'))
    ++firstNonSpace;
  if (FitBegin(line, from, valueStart))
    fields.push_back({FieldKind::kLabel, std::string(line.substr(from, valueStart - from)), from,
                      valueStart, valueEnd, closer, firstNonSpace == i && from == i});
  // Steps past the closing quote, which would otherwise be read as the opening quote of another
  // key.
  return closer == "\"" ? valueEnd + 1 : valueEnd;
}

std::vector<LineField> LineFieldFinder::Labelled(std::string_view line) const {
  std::vector<LineField> fields;
  LineField colon;
  if (ColonLabel(line, colon))
    fields.push_back(colon);
  std::size_t runStart = 0;  // where the name that a "=" may follow starts
  std::size_t i = 0;
  while (i < line.size() && fields.size() < kMostFieldsPerLine) {
    const char c = line[i];
    const std::size_t n = Step(line, i);
    if (n == 1 && c == '"') {
      i = JsonField(line, i, fields);
      runStart = i;
      continue;
    }
    // The name must be non-empty and start the line or follow an opening character. In "a=1&b=2"
    // both names count, the second after "&"; in "a/b=1" the run restarts after "/", which opens
    // no name, so nothing is added.
    if (n == 1 && c == '=' && i > runStart && (runStart == 0 || OpensName(line[runStart - 1]))) {
      std::size_t valueStart = i + 1;
      std::size_t valueEnd = valueStart;
      std::string closer;
      if (valueStart < line.size() && line[valueStart] == '"') {
        ++valueStart;
        valueEnd = line.find('"', valueStart);
        // Without a closing quote the value takes the rest of the line, and the empty closer says
        // so.
        if (valueEnd == std::string_view::npos)
          valueEnd = line.size();
        else
          closer = "\"";
      } else {
        while (valueEnd < line.size() && !ClosesValue(line[valueEnd]))
          valueEnd += Step(line, valueEnd);
        valueEnd = std::min(valueEnd, line.size());
        if (valueEnd < line.size())
          closer = std::string(1, line[valueEnd]);
      }
      std::size_t from = runStart;
      std::size_t firstNonSpace = 0;
      while (
          firstNonSpace < runStart &&
          (line[firstNonSpace] == ' ' || line[firstNonSpace] == '\t' || line[firstNonSpace] == '{'))
        ++firstNonSpace;
      // FitBegin may move from forward; the field then no longer starts where its name does, and
      // does not count as first on the line.
      if (FitBegin(line, from, valueStart))
        fields.push_back({FieldKind::kLabel, std::string(line.substr(from, valueStart - from)),
                          from, valueStart, valueEnd, closer,
                          firstNonSpace == runStart && from == runStart});
      i = closer == "\"" ? valueEnd + 1 : valueEnd;
      runStart = i;
      continue;
    }
    i += n;
    // A character outside names restarts the run just after it, while multibyte characters carry
    // it on.
    if (!(n > 1 || IsNameByte(c)))
      runStart = i;
  }
  return fields;
}

std::vector<LineField> LineFieldFinder::Unlabelled(std::string_view line) const {
  std::vector<LineField> fields;
  if (const std::size_t time = LeadingTime(line)) {
    const std::string closer = time < line.size() ? std::string(1, line[time]) : std::string();
    fields.push_back({FieldKind::kLineStartTime, "", 0, 0, time, closer, true});
  }
  // Where characters start, so that a bracket or a marker is never the second byte of one.
  std::vector<std::size_t> starts;
  // The list stops at 4096 characters, so brackets and markers further along a very long line are
  // not seen.
  for (std::size_t i = 0; i < line.size() && starts.size() < 4096; i += Step(line, i))
    starts.push_back(i);
  int brackets = 0;
  for (std::size_t s = 0; s < starts.size() && brackets < 2; ++s) {
    const std::size_t at = starts[s];
    if (line[at] != '[')
      continue;
    std::size_t close = std::string_view::npos;
    for (std::size_t t = s + 1; t < starts.size(); ++t) {
      if (line[starts[t]] == ']') {
        close = starts[t];
        break;
      }
    }
    // With no "]" after this "[", a later "[" cannot have one either.
    if (close == std::string_view::npos)
      break;
    // The second bracket's begin string takes the character before it, so that the first's
    // begin string does not take both.
    const std::size_t from = brackets == 0 || at == 0 ? at : starts[s - 1];
    // For "[INFO] [main] up" the begin strings are "[" and " [", with the values "INFO" and
    // "main".
    const std::string begin(line.substr(from, at + 1 - from));
    if (begin.find('~') == std::string::npos && begin.front() != '\t')
      fields.push_back({FieldKind::kBracket, begin, from, at + 1, close, "]", from == 0});
    ++brackets;
  }
  static constexpr std::string_view kMarkers[] = {" - ", ": ", "] ", " | ", " -- ", " > "};
  for (const std::string_view marker : kMarkers) {
    std::size_t found = std::string_view::npos;
    int count = 0;
    for (const std::size_t at : starts) {
      if (line.compare(at, marker.size(), marker) == 0) {
        found = at;
        ++count;
      }
    }
    // A marker counts only when it occurs once, as a repeated one leaves open where the value
    // starts, and only with text after it. "boot - disk: ok" gives "disk: ok" after " - " and "ok"
    // after ": "; "a: b: c" gives nothing.
    if (count == 1 && found + marker.size() < line.size())
      fields.push_back({FieldKind::kMarker, std::string(marker), found, found + marker.size(),
                        line.size(), "", false});
  }
  return fields;
}

}  // namespace skerrivel
