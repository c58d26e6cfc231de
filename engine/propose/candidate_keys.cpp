// Gathering labelled and unlabelled fields line by line, choosing each one's end by what most of
// its values are followed by, and the record starts that the sample's shape suggests.
#include "engine/propose/candidate_keys.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/storage_layout.h"

namespace skerrivel {
namespace {

// Distinct begin strings followed: a sample of random "x=" tokens stops adding new ones here.
constexpr std::size_t kMostBeginStrings = 256;

// A value as the scan keeps it: at most 99 bytes, up to a zero byte.
std::string AsKept(std::string_view value) {
  value = value.substr(0, kValueMax);
  return std::string(value.substr(0, value.find('\0')));
}

bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Gathers occurrences of begin strings with what follows each value.
class Gathering {
 public:
  void Add(const LineField& field, std::size_t line, std::string_view text) {
    auto found = index_.find(KeyOf(field));
    if (found == index_.end()) {
      if (index_.size() >= kMostBeginStrings)
        return;
      found = index_.emplace(KeyOf(field), entries_.size()).first;
      entries_.emplace_back();
      entries_.back().candidate.kind = field.kind;
      entries_.back().candidate.key.beginText = field.begin;
    }
    Entry& entry = entries_[found->second];
    CandidateKey& candidate = entry.candidate;
    if (!candidate.lines.empty() && candidate.lines.back() == line) {
      // The scan would join this value to the one before: the line counts once, as a repeat.
      if (entry.lastRepeatLine != line)
        ++candidate.linesWithMore;
      entry.lastRepeatLine = line;
      return;
    }
    candidate.lines.push_back(line);
    candidate.expected.push_back(
        AsKept(text.substr(field.valueStart, field.valueEnd - field.valueStart)));
    candidate.firstOnLine += field.firstOnLine ? 1 : 0;
    ++entry.closers[field.closer];
  }

  // Each candidate with the end most of its values have.
  std::vector<CandidateKey> Take(const std::string& lineBreak) {
    std::vector<CandidateKey> keys;
    for (Entry& entry : entries_) {
      std::string end;
      std::size_t most = 0;
      for (const auto& [closer, count] : entry.closers) {
        if (count > most) {
          most = count;
          end = closer;
        }
      }
      entry.candidate.key.endText = end.empty() ? lineBreak : end;
      keys.push_back(std::move(entry.candidate));
    }
    return keys;
  }

 private:
  static std::string KeyOf(const LineField& field) {
    return std::to_string(static_cast<int>(field.kind)) + field.begin;
  }
  struct Entry {
    CandidateKey candidate;
    std::map<std::string, std::size_t> closers;
    std::size_t lastRepeatLine = SIZE_MAX;
  };
  std::map<std::string, std::size_t> index_;
  std::vector<Entry> entries_;
};

// The shortest text after a value that does not occur in it, so that the value ends there:
// up to three bytes, none of them a line break; empty when none will do.
std::string EndAfter(std::string_view line, std::size_t valueEnd) {
  const std::string_view value = line.substr(0, valueEnd);
  for (std::size_t n = 1; n <= 3 && valueEnd + n <= line.size(); ++n) {
    const std::string_view end = line.substr(valueEnd, n);
    if (end.find_first_of("\r\n") != std::string_view::npos)
      break;
    if (value.find(end) == std::string_view::npos && end.find('~') == std::string_view::npos)
      return std::string(end);
  }
  return {};
}

// Key 1 at every line start, ending where most lines' first value does, with the values that
// leaves: the time, or it without its fraction of a second or its time of day.
class LineStartChoices {
 public:
  void Add(std::size_t line, std::string_view text, std::size_t valueEnd) {
    AddChoice(kWhole, line, text, valueEnd,
              valueEnd == text.size() ? std::string() : EndAfter(text, valueEnd));
    const std::string_view value = text.substr(0, valueEnd);
    const std::size_t fraction = value.find_last_of(".,");
    if (fraction != std::string_view::npos && fraction > 0 && fraction + 1 < value.size() &&
        value.find(value[fraction]) == fraction &&
        value.find_first_not_of("0123456789", fraction + 1) == std::string_view::npos)
      AddChoice(kWithoutFraction, line, text, fraction, std::string(1, value[fraction]));
    if (const std::size_t space = value.find(' '); space != std::string_view::npos)
      AddChoice(kDateOnly, line, text, space, " ");
  }

  // The choices that most lines agree on, in the order of kinds.
  std::vector<CandidateKey> Take(const std::string& lineBreak, std::size_t lines) {
    std::vector<CandidateKey> choices;
    for (Choice& choice : choices_) {
      std::string end;
      std::size_t most = 0;
      for (const auto& [closer, count] : choice.ends) {
        if (count > most) {
          most = count;
          end = closer;
        }
      }
      if (most * 5 < lines * 3)
        continue;
      choice.candidate.key = RuleKey{"", end.empty() ? lineBreak : end, true};
      choice.candidate.kind = FieldKind::kLineStartTime;
      choices.push_back(std::move(choice.candidate));
    }
    return choices;
  }

 private:
  enum Kind { kWhole, kWithoutFraction, kDateOnly, kKinds };
  struct Choice {
    CandidateKey candidate;
    std::map<std::string, std::size_t> ends;
  };

  void AddChoice(Kind kind, std::size_t line, std::string_view text, std::size_t valueEnd,
                 const std::string& end) {
    Choice& choice = choices_[kind];
    choice.candidate.lines.push_back(line);
    choice.candidate.expected.push_back(AsKept(text.substr(0, valueEnd)));
    ++choice.ends[end];
  }

  Choice choices_[kKinds];
};

// The first word of each line, for lines that begin with neither a label nor a time.
std::optional<std::size_t> FirstWordEnd(std::string_view line) {
  const std::size_t end = line.find_first_of(" \t:,;|");
  if (end == 0 || end == std::string_view::npos)
    return std::nullopt;
  return end;
}

}  // namespace

SampleCandidates GatherCandidates(const SampleLines& lines, const CodePage& codePage) {
  SampleCandidates gathered;
  const LineFieldFinder finder(codePage);
  Gathering labels;
  Gathering unlabelled;
  LineStartChoices times;
  LineStartChoices words;
  std::size_t labelledLines = 0;
  std::size_t labelsSeen = 0;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    const std::string_view text = lines.lines[i].text;
    if (Blank(text))
      continue;
    ++gathered.nonEmptyLines;
    const std::vector<LineField> fields = finder.Labelled(text);
    labelledLines += fields.empty() ? 0 : 1;
    labelsSeen += fields.size();
    for (const LineField& field : fields)
      labels.Add(field, i, text);
    bool timed = false;
    for (const LineField& field : finder.Unlabelled(text)) {
      if (field.kind == FieldKind::kLineStartTime) {
        times.Add(i, text, field.valueEnd);
        timed = true;
      } else {
        unlabelled.Add(field, i, text);
      }
    }
    if (const std::optional<std::size_t> word = FirstWordEnd(text); word && !timed)
      words.Add(i, text, *word);
  }
  gathered.keys = labels.Take(lines.lineBreak);
  for (CandidateKey& key : unlabelled.Take(lines.lineBreak))
    gathered.keys.push_back(std::move(key));

  const std::size_t nonEmpty = gathered.nonEmptyLines;
  // Records of one line each when labels stand on most lines, several of them a line, or when
  // lines carry no labels at all; otherwise blocks of labelled lines.
  std::size_t mostLines = 0;
  for (const CandidateKey& key : gathered.keys) {
    if (key.kind == FieldKind::kLabel)
      mostLines = std::max(mostLines, key.lines.size());
  }
  const bool lineRecords = mostLines * 2 >= nonEmpty || labelsSeen >= labelledLines * 3 / 2;
  // Key 1 as a label: the one that stands first on most lines, or the first of a block.
  const CandidateKey* labelStart = nullptr;
  for (const CandidateKey& key : gathered.keys) {
    if (key.kind != FieldKind::kLabel || (key.lines.size() < 2 && mostLines >= 2))
      continue;
    const bool startsLines =
        key.firstOnLine * 5 >= key.lines.size() * 4 && key.linesWithMore * 20 <= key.lines.size();
    if (!startsLines)
      continue;
    if (lineRecords) {
      if (key.firstOnLine * 5 >= nonEmpty * 4 &&
          (!labelStart || key.firstOnLine > labelStart->firstOnLine))
        labelStart = &key;
    } else if (key.lines.size() * 5 >= mostLines * 4 &&
               (!labelStart || key.lines.front() < labelStart->lines.front())) {
      labelStart = &key;
    }
  }
  if (labelStart)
    gathered.recordStarts.push_back(*labelStart);
  if (lineRecords) {
    std::vector<CandidateKey> timeStarts = times.Take(lines.lineBreak, nonEmpty);
    for (CandidateKey& start : timeStarts)
      gathered.recordStarts.push_back(std::move(start));
    if (gathered.recordStarts.empty()) {
      for (CandidateKey& start : words.Take(lines.lineBreak, nonEmpty))
        gathered.recordStarts.push_back(std::move(start));
    }
  }
  return gathered;
}

}  // namespace skerrivel
