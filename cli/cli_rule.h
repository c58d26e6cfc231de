// A rule given on the command line (--key, --end, --code-page), laid over the settings file's
// text in memory, and the rule written back out as a settings file section (--print-rule).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"
#include "settings/profile_file.h"

namespace skerrivel::cli {

struct RuleTextArg {
  KeyNumber key;
  std::string text;  // UTF-8 as typed
};

struct RuleArgs {
  std::vector<RuleTextArg> begins;  // --key N=BEGIN
  std::vector<RuleTextArg> ends;    // --end N=END: lf, crlf, cr, text:TEXT or TEXT
  std::optional<CodePageId> codePage;

  bool empty() const { return begins.empty() && ends.empty() && !codePage; }
};

// The settings text with the command line's rule written into its section RULE, just as the rule
// dialog would write it; nothing is written to any file. On a refusal, reason says why.
std::optional<std::string> LayRuleOver(std::string settingsText, const RuleArgs& args,
                                       const Messages& messages, std::string& reason);

// The rule, CSV options and code page of profile as a section RULE that the window reads back to
// the same rule: bytes of the rule's code page, spaces as "~", LF line ends.
std::string RuleSection(const ProfileFile& profile);

}  // namespace skerrivel::cli
