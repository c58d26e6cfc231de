// Proposing a rule for the batch command and printing it as the rule dialog would store it.
#include "cli/cli_propose.h"

#include "engine/profile/rule_form_profile.h"
#include "engine/profile/rule_profile.h"
#include "engine/propose/rule_proposer.h"
#include "engine/propose/rule_sample.h"

namespace skerrivel::cli {

// Proposes a rule in three steps, each needing the one before: a sample is read from the file, a
// rule is sought in it, and the rule is written out as section text. The first step that fails
// returns its refusal.
ValueOrReason<std::string> ProposedRuleSection(const std::string& path, const ProfileFile& settings,
                                               const Messages& m) {
  const SampleOutcome read = ReadRuleSample(path, LoadCodePage(settings).id());
  if (read.error)
    return Refusal(m.FileFailure(read.error));
  const ProposalOutcome outcome = ProposeRule(read.sample);
  // Reasons other than "not text" and "empty" share the default message, that no record start was
  // found.
  if (!outcome.proposal) {
    const std::string where = "no rule could be proposed for " + path + ": ";
    const std::string whereJa = path + " からはルールを提案できません: ";
    switch (outcome.reason) {
      case NoProposal::kNotText:
        return m.Refuse(where + "it is not text", whereJa + "テキストではありません");
      case NoProposal::kEmpty:
        return m.Refuse(where + "it holds no text", whereJa + "テキストがありません");
      default:
        return m.Refuse(where + "nothing in it starts each record once",
                        whereJa + "レコードの始まりが見つかりません");
    }
  }
  // The section takes its code page from the proposal, while the settings supply the CSV options.
  const RuleProposal& proposal = *outcome.proposal;
  return RuleFormSectionText(
      FormOfRule(proposal.ProposedRule(), proposal.codePage, LoadCsvOptions(settings)));
}

}  // namespace skerrivel::cli
