// A rule given on the command line (--key, --end, --code-page), laid over the settings file's
// text in memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_refusal.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel::cli {

struct RuleTextArg {
  KeyNumber key;
  std::string text;  // UTF-8 as typed
};

struct RuleArgs {
  std::vector<RuleTextArg> begins;  // --key N=BEGIN: ^ (the line start), text:TEXT or TEXT
  std::vector<RuleTextArg> ends;    // --end N=END: lf, crlf, cr, text:TEXT or TEXT
  std::optional<CodePageId> codePage;

  bool empty() const { return begins.empty() && ends.empty() && !codePage; }
};

// The settings text with the command line's rule written into its section RULE, just as the rule
// dialog would write it, or why the rule was refused; nothing is written to any file.
ValueOrReason<std::string> LayRuleOver(std::string settingsText, const RuleArgs& args,
                                       const Messages& messages);

}  // namespace skerrivel::cli
