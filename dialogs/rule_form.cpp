// Loading and storing the rule settings in section RULE of kep.ini.
#include "dialogs/rule_form.h"

#include <optional>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"

namespace skerrivel {
namespace {

// Moves the rule settings between kep.ini and a RuleForm, encoding the texts when they are stored
// and decoding them when they are loaded. Loading has no failure result: each value has a default,
// and one that makes no sense counts as off or as no selection. Storing can refuse, for an unset
// key 1 or a text that cannot be encoded, and when the code page changes it checks all texts
// before it writes.
constexpr int kEndKindCount = 4;

std::string ReadRuleValue(const ProfileFile& profile, const std::string& key,
                          std::string_view defaultValue) {
  return profile.ReadString(kep::kRuleSection, key, defaultValue, kRuleTextBuffer);
}

bool FirstCharacterIsOne(std::string_view value) {
  return !value.empty() && value.front() == '1';
}

// The first character alone decides: "2" and "2x" give 2, while "7" is past the last of the four
// kinds and gives kNoSelection, as does "-1".
int ListPositionFromStored(std::string_view value) {
  if (value.empty())
    return kNoSelection;
  const int position = value.front() - '0';
  return position >= 0 && position < kEndKindCount ? position : kNoSelection;
}

struct StoredText {
  std::string key;
  const std::string* text;
};

// The ten texts in the order they are checked and written.
std::array<StoredText, 2 * kKeyCount> TextsInStoreOrder(const RuleForm& form) {
  std::array<StoredText, 2 * kKeyCount> texts;
  for (const KeyIndex key : kKeyIndexes) {
    const int k = key.value();
    // Begin texts fill places 0 to 4 and end texts 5 to 9, so key 2's end text is at 6. The
    // pointers lead into form, which must outlive the array.
    texts[k] = {kep::BeginKey(KeyNumberOf(key)), &form.beginTexts[k]};
    texts[kKeyCount + k] = {kep::EndKey(KeyNumberOf(key)), &form.endTexts[k]};
  }
  return texts;
}

}  // namespace

RuleForm LoadRuleForm(const ProfileFile& profile) {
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
  }
  return form;
}

RuleStoreResult StoreRuleForm(ProfileFile& profile, const RuleForm& form) {
  // Checked before any write, so this refusal leaves the settings as they were.
  if (form.beginTexts[0].empty())
    return RuleStoreResult::kKeyNotSet;
  const auto texts = TextsInStoreOrder(form);
  // With a new code page every text is tried first, so a refused text cannot leave the new code
  // page beside texts stored under the old one.
  if (LoadCodePage(profile).id() != form.codePage.id()) {
    for (const StoredText& text : texts) {
      if (!EncodeRuleText(*text.text))
        return RuleStoreResult::kTildeRefused;
    }
  }
  profile.WriteString(kep::kRuleSection, kep::kCodePage, form.codePage.SettingText());
  for (const StoredText& text : texts) {
    const std::optional<std::string> stored = EncodeRuleText(*text.text);
    if (!stored)
      return RuleStoreResult::kTildeRefused;
    profile.WriteString(kep::kRuleSection, text.key, *stored);
  }
  profile.WriteString(kep::kRuleSection, kep::kCsvStripLineBreaks,
                      form.csvStripLineBreaks ? "1" : "0");
  profile.WriteString(kep::kRuleSection, kep::kCsvLineNumbers, form.csvLineNumbers ? "1" : "0");
  for (const KeyIndex key : kKeyIndexes) {
    profile.WriteString(kep::kRuleSection, kep::EndKindKey(KeyNumberOf(key)),
                        std::to_string(form.endKinds[key.value()]));
  }
  return RuleStoreResult::kStored;
}

}  // namespace skerrivel
