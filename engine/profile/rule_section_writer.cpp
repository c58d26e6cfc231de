// Writing section RULE: each value's key and stored form, in one place.
#include "engine/profile/rule_section_writer.h"

#include <optional>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"

namespace skerrivel {

bool RuleSectionWriter::WriteStartMarker(std::string_view text) {
  return WriteText(kep::kStart, text);
}

bool RuleSectionWriter::WriteBeginText(KeyNumber key, std::string_view text) {
  return WriteText(kep::BeginKey(key), text);
}

bool RuleSectionWriter::WriteEndText(KeyNumber key, std::string_view text) {
  return WriteText(kep::EndKey(key), text);
}

// Goes past EncodeRuleText, which would refuse a stored text for the "~" bytes that stand for its
// spaces.
void RuleSectionWriter::WriteStoredText(const std::string& key, std::string_view stored) {
  sink_(key, stored);
}

void RuleSectionWriter::WriteEndKind(KeyNumber key, int listPosition) {
  sink_(kep::EndKindKey(key), std::to_string(listPosition));
}

// Turning a key off has to overwrite a "1" that the file holds, or the next LoadRule would still
// begin the key at the line start and clear its begin string. Without present_, off writes
// nothing.
void RuleSectionWriter::WriteLineStart(KeyNumber key, bool atLineStart) {
  const std::string name = kep::LineStartKey(key);
  if (atLineStart)
    sink_(name, "1");
  else if (present_ && present_(name))
    sink_(name, "0");
}

void RuleSectionWriter::WriteCsvOptions(const CsvOptions& csv) {
  sink_(kep::kCsvStripLineBreaks, csv.stripLineBreaks ? "1" : "0");
  sink_(kep::kCsvLineNumbers, csv.lineNumbers ? "1" : "0");
}

void RuleSectionWriter::WriteCodePage(const CodePage& codePage) {
  sink_(kep::kCodePage, codePage.SettingText());
}

// Encodes before it calls the sink, so a refused text passes nothing on; values written earlier
// have already reached the sink, and the caller decides what becomes of them.
bool RuleSectionWriter::WriteText(const std::string& key, std::string_view text) {
  const std::optional<std::string> stored = EncodeRuleText(text);
  if (!stored)
    return false;
  sink_(key, *stored);
  return true;
}

RuleSectionWriter RuleSectionBatch::Writer(RuleValuePresent present) {
  // The sink holds this, so the batch must stay where it is while the writer is used. The value is
  // copied because the view may point at a temporary, such as WriteText's encoded string.
  return RuleSectionWriter(
      [this](const std::string& key, std::string_view value) {
        writes_.push_back({kep::kRuleSection, key, std::string(value)});
      },
      std::move(present));
}

FileError RuleSectionBatch::StoreInto(ProfileFile& profile) const {
  return profile.WriteStrings(writes_);
}

std::string RuleSectionText(const ProfileFile& profile) {
  const Rule rule = LoadRule(profile);
  std::string out = std::string("[") + kep::kRuleSection + "]\n";
  // No present function is given, so a line start that is off leaves no line in the text.
  RuleSectionWriter writer([&out](const std::string& key, std::string_view value) {
    out += key + "=" + std::string(value) + "\n";
  });
  // Loaded texts hold no "~" (every one was a space), so none is refused here.
  if (!rule.startMarker.empty())
    static_cast<void>(writer.WriteStartMarker(rule.startMarker));
  for (const KeyIndex k : kKeyIndexes)
    static_cast<void>(writer.WriteBeginText(KeyNumberOf(k), rule.keys[k].beginText));
  // A key whose end matches no line break keeps EndKind's zero value, which the code below relies
  // on being kText.
  KeyArray<EndKind> kinds{};
  for (const KeyIndex k : kKeyIndexes) {
    const std::string& endText = rule.keys[k].endText;
    // A text end never holds a line break, so line-break bytes can only come from a kind.
    for (const EndKind kind : {EndKind::kCrLf, EndKind::kCr, EndKind::kLf}) {
      // Whole strings are compared, so an end of "\r\n" matches CR LF and is not also taken for CR
      // or LF alone.
      if (endText == LineBreakBytes(kind))
        kinds[k] = kind;
    }
    // Raw line-break bytes would split the entry in two, so such an end goes out as an empty
    // string and its kind carries it.
    static_cast<void>(
        writer.WriteEndText(KeyNumberOf(k), kinds[k] == EndKind::kText ? endText : ""));
  }
  for (const KeyIndex k : kKeyIndexes)
    writer.WriteEndKind(KeyNumberOf(k), static_cast<int>(kinds[k]));
  for (const KeyIndex k : kKeyIndexes)
    writer.WriteLineStart(KeyNumberOf(k), rule.keys[k].beginsAtLineStart);
  writer.WriteCsvOptions(LoadCsvOptions(profile));
  writer.WriteCodePage(LoadCodePage(profile));
  return out;
}

}  // namespace skerrivel
