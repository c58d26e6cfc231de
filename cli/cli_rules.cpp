// Reading, listing and saving named rules for the batch command.
#include "cli/cli_rules.h"

#include "engine/profile/rule_form_profile.h"

namespace skerrivel::cli {

// Connects the named-rule options to a RuleLibrary: a run picks its library first, then reads,
// lists or saves through it. Nothing is printed here; texts, warnings and outcomes go back to the
// caller, which writes them and chooses the exit status. A path of "-" has no folder of its own,
// so it falls back to the default profile's.
RuleLibrary LibraryOfRun(const std::optional<std::string>& iniPath) {
  if (iniPath && *iniPath != "-")
    return RuleLibrary::Beside(*iniPath);
  return RuleLibrary::Beside(DefaultProfilePath());
}

NamedRuleText ReadNamedRule(const RuleLibrary& library, const std::string& name) {
  RuleLibrary::Read read = library.ReadRule(name);
  return {std::move(read.bytes), std::move(read.outcome)};
}

RuleList ListRules(const RuleLibrary& library, const Messages& m) {
  const RuleLibrary::Listing listing = library.List();
  RuleList list;
  for (const NamedRule& rule : listing.rules) {
    list.lines += rule.name;
    if (!rule.filePatterns.empty()) {
      list.lines += '\t';
      list.lines += JoinFilePatterns(rule.filePatterns);
    }
    list.lines += "\n";
  }
  for (const BrokenRuleFile& broken : listing.broken)
    list.warnings +=
        std::string(kProgramName) + ": " + BrokenRuleMessage(broken, m.japanese()) + "\n";
  if (listing.error)
    list.warnings += std::string(kProgramName) + ": " + m.FileFailure(listing.error) + "\n";
  // Broken files don't stop the listing: the good rules still come out, and false here lets Run
  // print them yet exit with kExitFileError.
  list.complete = listing.broken.empty() && !listing.error;
  return list;
}

LibraryOutcome SaveRule(RuleLibrary& library, const std::string& name, const ProfileFile& settings,
                        bool replace) {
  return library.Save(name, LoadRuleForm(settings), {}, replace);
}

}  // namespace skerrivel::cli
