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
  // Every value below comes from this one snapshot, so a write to the file in between cannot pair
  // one rule's begin strings with another's ends.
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
  // The kinds are read after the end strings because a line-break kind replaces whatever text was
  // stored: with "x" stored as the end and the CR LF kind beside it, endText becomes "\r\n". Kind
  // kText leaves the stored text as it is.
  for (const KeyIndex k : kKeyIndexes) {
    const EndKind kind = EndKindFromStored(profile.ReadString(
        kep::kRuleSection, kep::EndKindKey(KeyNumberOf(k)), "", kRuleTextBuffer));
    if (kind != EndKind::kText)
      rule.keys[k].endText = std::string(LineBreakBytes(kind));
  }
  // A key that begins at the line start keeps no begin string, as a line-break end keeps no end
  // string.
  for (const KeyIndex k : kKeyIndexes) {
    if (LineStartFromStored(profile.ReadString(kep::kRuleSection, kep::LineStartKey(KeyNumberOf(k)),
                                               "", kRuleTextBuffer))) {
      rule.keys[k].beginsAtLineStart = true;
      rule.keys[k].beginText.clear();
    }
  }
  return rule;
}

bool LineStartFromStored(std::string_view stored) {
  return !stored.empty() && stored.front() == '1';
}

// Loads the whole rule rather than key 1's begin string alone, so that LoadRule's overrides count:
// a key 1 with no begin string but a line-start value of "1" is set. Indexes start at 0, so
// KeyIndex{0} is key 1.
bool RuleIsSet(const ProfileFile& profile) {
  return LoadRule(profile).keys[KeyIndex{0}].Used();
}

CodePage LoadCodePage(const ProfileFile& profile) {
  return CodePage::FromSetting(profile.ReadString(kep::kRuleSection, kep::kCodePage, "", 20));
}

CsvOptions LoadCsvOptions(const ProfileFile& profile) {
  return CsvOptions{OptionOn(profile, kep::kCsvStripLineBreaks),
                    OptionOn(profile, kep::kCsvLineNumbers)};
}

}  // namespace skerrivel
