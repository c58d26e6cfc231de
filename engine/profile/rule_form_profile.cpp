// Loading and storing the rule settings in section RULE of kep.ini.
#include "engine/profile/rule_form_profile.h"

#include <filesystem>

#include "engine/profile/in_memory_rule_section.h"
#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"

namespace skerrivel {
namespace {

// Moves the rule settings between kep.ini, a form and a Rule. WriteRuleForm is the one place that
// fixes the order of the writes, and the kind of writer it is given decides the effect: a writer
// that discards everything only tests the texts, one over a text in memory yields a printable
// section, and one over a batch collects values for the file. Loading goes the other way, value by
// value, from a snapshot.
constexpr int kEndKindCount = 4;

std::string ReadRuleValue(const ProfileFile& profile, const std::string& key,
                          std::string_view defaultValue) {
  return profile.ReadString(kep::kRuleSection, key, defaultValue, kRuleTextBuffer);
}

bool FirstCharacterIsOne(std::string_view value) {
  return !value.empty() && value.front() == '1';
}

int ListPositionFromStored(std::string_view value) {
  if (value.empty())
    return kNoSelection;
  // Only the first character counts: "2" gives 2 and "12" gives 1, while the "-1" stored for no
  // selection starts with '-', which comes out as -3 and so falls back to kNoSelection.
  const int position = value.front() - '0';
  return position >= 0 && position < kEndKindCount ? position : kNoSelection;
}

}  // namespace

RuleForm LoadRuleForm(const ProfileFile& file) {
  const ProfileFile profile = file.Snapshot();
  RuleForm form;
  form.codePage = LoadCodePage(profile);
  for (const KeyIndex key : kKeyIndexes) {
    const int k = key.value();
    form.beginTexts[k] =
        DecodeRuleText(ReadRuleValue(profile, kep::BeginKey(KeyNumberOf(key)), ""));
    form.endTexts[k] = DecodeRuleText(ReadRuleValue(profile, kep::EndKey(KeyNumberOf(key)), ""));
  }
  form.csvStripLineBreaks =
      FirstCharacterIsOne(ReadRuleValue(profile, kep::kCsvStripLineBreaks, "1"));
  form.csvLineNumbers = FirstCharacterIsOne(ReadRuleValue(profile, kep::kCsvLineNumbers, "1"));
  for (const KeyIndex key : kKeyIndexes) {
    form.endKinds[key.value()] =
        ListPositionFromStored(ReadRuleValue(profile, kep::EndKindKey(KeyNumberOf(key)), "0"));
    form.lineStarts[key.value()] =
        LineStartFromStored(ReadRuleValue(profile, kep::LineStartKey(KeyNumberOf(key)), ""));
  }
  return form;
}

bool WriteRuleForm(const RuleForm& form, RuleSectionWriter& writer) {
  writer.WriteCodePage(form.codePage);
  for (const KeyIndex key : kKeyIndexes) {
    if (!writer.WriteBeginText(KeyNumberOf(key), form.beginTexts[key.value()]))
      return false;
  }
  for (const KeyIndex key : kKeyIndexes) {
    if (!writer.WriteEndText(KeyNumberOf(key), form.endTexts[key.value()]))
      return false;
  }
  writer.WriteCsvOptions(CsvOptions{form.csvStripLineBreaks, form.csvLineNumbers});
  for (const KeyIndex key : kKeyIndexes)
    writer.WriteEndKind(KeyNumberOf(key), form.endKinds[key.value()]);
  for (const KeyIndex key : kKeyIndexes)
    writer.WriteLineStart(KeyNumberOf(key), form.lineStarts[key.value()]);
  return true;
}

RuleForm FormOfRule(const Rule& rule, const CodePage& codePage, const CsvOptions& csv) {
  RuleForm form;
  form.codePage = codePage;
  form.csvStripLineBreaks = csv.stripLineBreaks;
  form.csvLineNumbers = csv.lineNumbers;
  for (const KeyIndex key : kKeyIndexes) {
    const RuleKey& k = rule.keys[key];
    const int i = key.value();
    form.lineStarts[i] = k.beginsAtLineStart;
    form.beginTexts[i] = k.beginsAtLineStart ? std::string() : k.beginText;
    form.endKinds[i] = static_cast<int>(EndKind::kText);
    form.endTexts[i] = k.endText;
    // The end text is compared whole, so "\r\n" becomes kCrLf with an empty end text, while "\r\n"
    // followed by more stays kText with its string.
    for (const EndKind kind : {EndKind::kCrLf, EndKind::kCr, EndKind::kLf}) {
      if (k.endText == LineBreakBytes(kind)) {
        form.endKinds[i] = static_cast<int>(kind);
        form.endTexts[i].clear();
      }
    }
  }
  return form;
}

std::string RuleFormSectionText(const RuleForm& form) {
  InMemoryRuleSection section{std::string()};
  RuleSectionWriter writer = section.Writer();
  // A text holding "~" stops the writes; what was written is printed as the dialog left it.
  static_cast<void>(WriteRuleForm(form, writer));
  // Take moves the text out of the section that writer still refers to, so it has to come after
  // the last write.
  return RuleSectionText(ProfileFile::FromBytes(std::filesystem::path(), section.Take()));
}

RuleStoreOutcome StoreRuleForm(ProfileFile& profile, const RuleForm& form) {
  if (form.beginTexts[0].empty() && !form.lineStarts[0])
    return {RuleStoreResult::kKeyNotSet, {}};
  if (LoadCodePage(profile).id() != form.codePage.id()) {
    // This writer drops every value; the pass is run only for its verdict, before the batch
    // exists. With an unchanged code page it is skipped, and a refused text then leaves the
    // earlier ones to be stored.
    RuleSectionWriter check([](const std::string&, std::string_view) {});
    if (!WriteRuleForm(form, check))
      return {RuleStoreResult::kTildeRefused, {}};
  }
  RuleSectionBatch batch;
  RuleSectionWriter writer = batch.Writer([&profile](const std::string& key) {
    // No stored value holds a line break, so the default tells a missing key.
    return profile.ReadString(kep::kRuleSection, key, "\n", 2) != "\n";
  });
  // A false result does not end the store here: the batch already holds the values before the
  // refused text, and StoreInto still has to put them into the file.
  const bool whole = WriteRuleForm(form, writer);
  if (FileError error = batch.StoreInto(profile))
    return {RuleStoreResult::kWriteFailed, std::move(error)};
  return {whole ? RuleStoreResult::kStored : RuleStoreResult::kTildeRefused, {}};
}

}  // namespace skerrivel
