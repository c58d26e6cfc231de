// CKepView's rules from the file itself: the proposal for a file, and why there may be none.
#include "engine/profile/rule_profile.h"
#include "engine/propose/rule_proposer.h"
#include "engine/propose/rule_sample.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/user_prompts.h"

namespace {

QString NoProposalMessage(skerrivel::NoProposal reason, const QString& file) {
  const QString head = QStringLiteral("%1 からはルールを提案できません。").arg(file);
  switch (reason) {
    case skerrivel::NoProposal::kNotText:
      return head + QStringLiteral("テキストではありません。");
    case skerrivel::NoProposal::kEmpty:
      return head + QStringLiteral("テキストがありません。");
    default:
      return head + QStringLiteral("レコードの始まりが見つかりません。");
  }
}

}  // namespace

void CKepView::OnProposeRule() {
  std::string path = filePath();
  if (path.empty()) {
    const QStringList chosen = context_.prompts.ChooseFilesToOpen(this);
    if (chosen.isEmpty())
      return;
    path = skerrivel::ToFileSystemPath(chosen.constFirst());
  }
  if (ProposeRuleFor(path) == ProposalEnd::kStored)
    OpenAndRun(path);
}

CKepView::ProposalEnd CKepView::ProposeRuleFor(const std::string& path) {
  using namespace skerrivel;
  const QString name = FromFileSystemPath(path);
  SampleOutcome read = ReadRuleSample(path, LoadCodePage(context_.profile).id());
  if (read.error) {
    context_.prompts.Warn(this, QString::fromStdString(FileErrorMessage(read.error)));
    return ProposalEnd::kNothingProposed;
  }
  ProposalOutcome outcome = ProposeRule(read.sample);
  if (!outcome.proposal) {
    context_.prompts.Warn(this, NoProposalMessage(outcome.reason, name));
    return ProposalEnd::kNothingProposed;
  }
  return context_.prompts.ReviewProposal(this, context_.profile, std::move(*outcome.proposal),
                                         std::move(read.sample), name)
             ? ProposalEnd::kStored
             : ProposalEnd::kCancelled;
}
