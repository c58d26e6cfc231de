// Reading the rule's section of kep.ini.
#include "engine/profile/rule_profile.h"

#include <string>

#include "engine/profile/kep_keys.h"
#include "settings/profile_file.h"

namespace skerrivel {
namespace {

bool OptionOn(const ProfileFile& profile, const char* key) {
  const std::string value = profile.ReadString(kep::kRuleSection, key, "1", 2);
  return !value.empty() && value.front() == '1';
}

}  // namespace

Rule LoadRule(const ProfileFile& file) {
  const ProfileFile profile = file.Snapshot();
  const auto read = [&](const std::string& key) {
    return DecodeRuleText(profile.ReadString(kep::kRuleSection, key, "", kRuleTextBuffer));
  };
  Rule rule;
  rule.startMarker = read(kep::kStart);
  for (const KeyIndex k : kKeyIndexes)
    rule.keys[k].beginText = read(kep::BeginKey(KeyNumberOf(k)));
  for (const KeyIndex k : kKeyIndexes)
    rule.keys[k].endText = read(kep::EndKey(KeyNumberOf(k)));
  for (const KeyIndex k : kKeyIndexes) {
    const EndKind kind = EndKindFromStored(profile.ReadString(
        kep::kRuleSection, kep::EndKindKey(KeyNumberOf(k)), "", kRuleTextBuffer));
    if (kind != EndKind::kText)
      rule.keys[k].endText = std::string(LineBreakBytes(kind));
  }
  return rule;
}

CodePage LoadCodePage(const ProfileFile& profile) {
  return CodePage::FromSetting(profile.ReadString(kep::kRuleSection, kep::kCodePage, "", 20));
}

CsvOptions LoadCsvOptions(const ProfileFile& profile) {
  return CsvOptions{OptionOn(profile, kep::kCsvStripLineBreaks),
                    OptionOn(profile, kep::kCsvLineNumbers)};
}

}  // namespace skerrivel
