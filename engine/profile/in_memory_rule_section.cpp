// Reading, converting and writing section RULE in settings text held in memory.
#include "engine/profile/in_memory_rule_section.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "settings/ini_document.h"
#include "settings/profile_file.h"

namespace skerrivel {

// Keeps the whole settings text in one string: reads look a key up there, and each write is
// spliced into that same string, so later reads and existence checks see it. ConvertTo works in
// two passes, first testing every text against both code pages, then writing, which is why a
// refusal needs no undo.
CodePage InMemoryRuleSection::codePage() const {
  return LoadCodePage(ProfileFile::FromBytes(std::filesystem::path(), text_));
}

bool InMemoryRuleSection::HasBegin(KeyNumber key) const {
  return !Read(kep::BeginKey(key)).empty() || LineStartFromStored(Read(kep::LineStartKey(key)));
}

std::optional<std::string> InMemoryRuleSection::ConvertTo(const CodePage& to) {
  const CodePage from = codePage();
  std::vector<std::pair<std::string, std::string>> changed;
  for (const std::string& key : kep::RuleTextKeys()) {
    const std::string stored = Read(key);
    const std::string utf8 = from.ToUtf8(stored);
    const std::optional<std::string> back = from.FromUtf8(utf8);
    const std::optional<std::string> converted = to.FromUtf8(utf8);
    // Size is tested after conversion because the same characters can take more bytes: nine kana
    // are 18 bytes in Shift_JIS but 27 in UTF-8, over the 19 allowed.
    if (!back || *back != stored || !converted || converted->size() > kRuleTextMax)
      return key;
    if (*converted != stored)
      changed.emplace_back(key, *converted);
  }
  RuleSectionWriter writer = Writer();
  for (const auto& [key, converted] : changed)
    writer.WriteStoredText(key, converted);
  writer.WriteCodePage(to);
  return std::nullopt;
}

RuleSectionWriter InMemoryRuleSection::Writer() {
  return RuleSectionWriter(
      [this](const std::string& key, std::string_view value) { Write(key, value); },
      [this](const std::string& key) {
        return FindIniValue(text_, kep::kRuleSection, key).has_value();
      });
}

std::string InMemoryRuleSection::Read(const std::string& key) const {
  const auto value = FindIniValue(text_, kep::kRuleSection, key);
  return value ? std::string(value->substr(0, kRuleTextMax)) : std::string();
}

void InMemoryRuleSection::Write(const std::string& key, std::string_view value) {
  // The edit's offset and length fit text_ only as it is now, so each edit must be applied before
  // the next is planned.
  const IniEdit edit = PlanIniWrite(text_, kep::kRuleSection, key, value);
  text_.replace(edit.offset, edit.eraseLength, edit.insertion);
}

}  // namespace skerrivel
