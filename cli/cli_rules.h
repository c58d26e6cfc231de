// The library of named rules from the command line: --rule, --list-rules and --save-rule.
#pragma once

#include <filesystem>
#include <string>

#include "cli/cli_messages.h"
#include "cli/cli_refusal.h"
#include "engine/profile/rule_library.h"
#include "settings/profile_file.h"

namespace skerrivel::cli {

// The library beside the settings file named with --ini, or beside the usual kep.ini (also when
// the rule comes from standard input or the command line alone).
RuleLibrary LibraryOfRun(const std::optional<std::string>& iniPath);

// A named rule's file, read once, as the settings text of the run; or why it cannot be.
struct NamedRuleText {
  std::string text;
  LibraryOutcome outcome;
};
NamedRuleText ReadNamedRule(const RuleLibrary& library, const std::string& name);

// One line per rule: its name, and a tab and its file patterns when it has any. Each broken file
// of the library is named in a line of warnings.
struct RuleList {
  std::string lines;
  std::string warnings;  // each line ends with a line break
  bool complete = true;  // no file of the library was broken, and the folder could be listed
};
RuleList ListRules(const RuleLibrary& library, const Messages& m);

// Stores the rule that settings holds as name; a refusal's or failure's message otherwise.
LibraryOutcome SaveRule(RuleLibrary& library, const std::string& name, const ProfileFile& settings,
                        bool replace);

}  // namespace skerrivel::cli
