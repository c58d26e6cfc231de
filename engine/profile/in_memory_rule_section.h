// Section RULE of settings text held in memory: the batch command reads kep.ini once and lays its
// command line's rule over that text, as the rule dialog would write it, never saving it.
#pragma once

#include <optional>
#include <string>

#include "engine/profile/rule_section_writer.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

class InMemoryRuleSection {
 public:
  explicit InMemoryRuleSection(std::string settingsText) : text_(std::move(settingsText)) {}

  // CODEPAGE, as every reader of the rule takes it.
  CodePage codePage() const;
  // A begin string, or a begin at the line start: what makes the key used.
  bool HasBegin(KeyNumber key) const;
  // Rewrites every stored rule text (kep::RuleTextKeys(), in that order) from the section's code
  // page into codePage, then CODEPAGE. A text that codePage cannot hold in 19 bytes, or that the
  // section's code page does not read back to the same bytes, refuses the change: nothing is
  // rewritten then, and its key is returned.
  std::optional<std::string> ConvertTo(const CodePage& codePage);
  // Writes into the text; valid while this section is.
  RuleSectionWriter Writer();
  std::string Take() { return std::move(text_); }

 private:
  // A stored value as the rule's readers see it: cut to 19 bytes, empty when missing.
  std::string Read(const std::string& key) const;
  void Write(const std::string& key, std::string_view value);

  std::string text_;
};

}  // namespace skerrivel
