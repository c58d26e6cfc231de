// --propose-rule: the rule proposed from a file's first bytes, as a section RULE.
#pragma once

#include <string>

#include "cli/cli_messages.h"
#include "cli/cli_refusal.h"
#include "settings/profile_file.h"

namespace skerrivel::cli {

// The section RULE proposed for the file, with the settings' CSV options (its code page when the
// file's text does not tell its own), or why none could be proposed: the file's error, or a
// message. Reads at most the file's first few megabytes; writes nothing.
ValueOrReason<std::string> ProposedRuleSection(const std::string& path, const ProfileFile& settings,
                                               const Messages& m);

}  // namespace skerrivel::cli
