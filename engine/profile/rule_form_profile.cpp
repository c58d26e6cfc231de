// Loading and storing the rule settings in section RULE of kep.ini.
#include "engine/profile/rule_form_profile.h"

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"

namespace skerrivel {
namespace {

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

RuleStoreOutcome StoreRuleForm(ProfileFile& profile, const RuleForm& form) {
  if (form.beginTexts[0].empty() && !form.lineStarts[0])
    return {RuleStoreResult::kKeyNotSet, {}};
  if (LoadCodePage(profile).id() != form.codePage.id()) {
    RuleSectionWriter check([](const std::string&, std::string_view) {});
    if (!WriteRuleForm(form, check))
      return {RuleStoreResult::kTildeRefused, {}};
  }
  RuleSectionBatch batch;
  RuleSectionWriter writer = batch.Writer([&profile](const std::string& key) {
    // No stored value holds a line break, so the default tells a missing key.
    return profile.ReadString(kep::kRuleSection, key, "\n", 2) != "\n";
  });
  const bool whole = WriteRuleForm(form, writer);
  if (FileError error = batch.StoreInto(profile))
    return {RuleStoreResult::kWriteFailed, std::move(error)};
  return {whole ? RuleStoreResult::kStored : RuleStoreResult::kTildeRefused, {}};
}

}  // namespace skerrivel
