// CKepView's rules from the file itself: the proposal for a file, and why there may be none.
#include "engine/profile/rule_profile.h"
#include "engine/propose/rule_proposer.h"
#include "engine/propose/rule_sample.h"
#include "settings/profile_file.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/user_prompts.h"

namespace {

// Reasons without a case of their own fall to the default, so a value added to NoProposal is told
// as "no start of a record found" until it gets one.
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

// Works on the file already open and asks for one only when filePath() is empty. Giving up that
// choice leaves the profile and the view as they were.
void CKepView::OnProposeRule() {
  std::string path = filePath();
  if (path.empty()) {
    const QStringList chosen = context_.prompts.ChooseFilesToOpen(this);
    if (chosen.isEmpty())
      return;
    // One file is enough for a proposal: when several are chosen, the others are ignored.
    path = skerrivel::ToFileSystemPath(chosen.constFirst());
  }
  // The other two ends need nothing more here, since ProposeRuleFor has already warned or the user
  // has turned the proposal down. The refresh comes before the run, so the shown name already fits
  // the newly stored rule.
  if (ProposeRuleFor(path) == ProposalEnd::kStored) {
    RefreshRules();
    OpenAndRun(path);
  }
}

// Goes from sample to proposal to the user's review, and stops at the first of these that gives
// nothing. Both early returns have shown their warning, so the caller must not add another.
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
  // The proposal and the sample are moved into the prompt, so neither may be used after this call.
  // The proposal is dereferenced here only because the check above has returned when there is
  // none.
  return context_.prompts.ReviewProposal(this, context_.profile, std::move(*outcome.proposal),
                                         std::move(read.sample), name)
             ? ProposalEnd::kStored
             : ProposalEnd::kCancelled;
}

// Named rules.

namespace {

// Rule names are held as file system bytes, as paths are, and go through the same conversion to be
// shown. ToFileSystemPath takes an entered name the other way.
QString RuleName(const std::string& name) {
  return skerrivel::FromFileSystemPath(name);
}

}  // namespace

// Built anew at each call from the profile's path, so the view keeps no library that could fall
// out of step with it.
skerrivel::RuleLibrary CKepView::Library() const {
  return skerrivel::RuleLibrary::Beside(context_.profile.path());
}

// Brings activeRule_ and namedRules_ in line with the library and the profile. The methods here
// that change either call it last or just before a new run.
void CKepView::RefreshRules() {
  using namespace skerrivel;
  const RuleLibrary library = Library();
  RuleLibrary::Listing listing = library.List();
  // Needs the listing whole, so it must come before the next line moves the rules out of it.
  activeRule_ = ActiveRuleName(library, listing, context_.profile);
  namedRules_ = std::move(listing.rules);
  // Sent once both fields are set, so a receiver never sees a new active name beside the old list.
  emit rulesChanged();
  for (const BrokenRuleFile& broken : listing.broken) {
    // insert() reports true only for a path not yet in the set, so a file that stays broken is
    // warned about once and not at every refresh.
    if (brokenRulesNamed_.insert(broken.path).second)
      context_.prompts.Warn(this, QString::fromStdString(BrokenRuleMessage(broken, true)));
  }
  if (listing.error && brokenRulesNamed_.insert(listing.error.path).second)
    context_.prompts.Warn(this, QString::fromStdString(FileErrorMessage(listing.error)));
}

// Copies a library rule into the profile. Each failure is told to the user here, and the caller
// gets only whether the rule was stored; refreshing the list is left to it.
bool CKepView::StoreNamedRule(const std::string& name) {
  using namespace skerrivel;
  LibraryOutcome outcome;
  const std::optional<RuleForm> form = Library().LoadForm(name, outcome);
  if (!form) {
    context_.prompts.Warn(this, QString::fromStdString(LibraryMessage(outcome, true)));
    return false;
  }
  const RuleStoreOutcome stored = StoreRuleForm(context_.profile, *form);
  // Tested apart from the other failures because it has a file error to show with the message.
  if (stored.result == RuleStoreResult::kWriteFailed) {
    context_.prompts.Warn(this, QStringLiteral("設定を保存できませんでした。\n") +
                                    QString::fromStdString(FileErrorMessage(stored.writeError)));
    return false;
  }
  if (stored.result != RuleStoreResult::kStored) {
    // Only a hand-edited rule file can hold a "~" that is no space.
    context_.prompts.Warn(this, QStringLiteral("~は入力できません"));
    return false;
  }
  return true;
}

// Stores the rule and runs the open files again with it. True can also mean that the switch was
// put off until a running pick-up has ended.
bool CKepView::SwitchRule(const std::string& name) {
  if (runner_.IsRunning()) {
    // The lambda holds its own copy of the name, because the caller's string may be gone by the
    // time the cancelled run ends and the switch is tried again.
    CancelRunThen([this, name] { SwitchRule(name); });
    return true;
  }
  const bool stored = StoreNamedRule(name);
  // Done after a failed store too, as the rule's file may have changed or gone since the last
  // listing.
  RefreshRules();
  if (stored && !filePaths_.empty())
    RunPickUp();
  return stored;
}

void CKepView::OnSaveRuleAs() {
  using namespace skerrivel;
  if (!RuleIsSet(context_.profile)) {
    context_.prompts.Warn(this, QStringLiteral("ルールが設定されていません"));
    return;
  }
  // Stays blank when no named rule is active; otherwise the dialog opens with that rule's name and
  // patterns.
  NamedRuleEntry shown;
  for (const NamedRule& rule : namedRules_) {
    if (activeRule_ && rule.name == *activeRule_)
      shown = {RuleName(rule.name), QString::fromStdString(JoinFilePatterns(rule.filePatterns))};
  }
  const std::optional<NamedRuleEntry> entry =
      context_.prompts.AskRuleName(this, QStringLiteral("名前を付けて保存"), shown);
  if (!entry)
    return;
  const std::string name = ToFileSystemPath(entry->name);
  const std::vector<std::string> patterns =
      SplitFilePatterns(ToFileSystemPath(entry->filePatterns));
  RuleLibrary library = Library();
  // Read once, so that the first try and the replacing one write the same rule.
  const RuleForm form = LoadRuleForm(context_.profile);
  // The first try may not replace anything: a taken name comes back as kExists, and only the
  // user's yes leads to a second call with true.
  LibraryOutcome saved = library.Save(name, form, patterns, false);
  if (saved.kind == LibraryOutcome::Kind::kExists &&
      context_.prompts.Ask(
          this, QStringLiteral("ルール「%1」はもうあります。置き換えますか?").arg(entry->name)))
    saved = library.Save(name, form, patterns, true);
  // An outcome that tests true is a failure. kExists is left out because the user has just refused
  // to replace the rule and needs no warning about it.
  if (saved && saved.kind != LibraryOutcome::Kind::kExists)
    context_.prompts.Warn(this, QString::fromStdString(LibraryMessage(saved, true)));
  RefreshRules();
}

// One dialog changes both the name and the file patterns of the active rule; without an active
// rule it does nothing.
void CKepView::OnRenameRule() {
  using namespace skerrivel;
  if (!activeRule_)
    return;
  const std::string from = *activeRule_;
  std::vector<std::string> patterns;
  for (const NamedRule& rule : namedRules_) {
    if (rule.name == from)
      patterns = rule.filePatterns;
  }
  const std::optional<NamedRuleEntry> entry = context_.prompts.AskRuleName(
      this, QStringLiteral("名前の変更"),
      {RuleName(from), QString::fromStdString(JoinFilePatterns(patterns))});
  if (!entry)
    return;
  const std::string to = ToFileSystemPath(entry->name);
  const std::vector<std::string> newPatterns =
      SplitFilePatterns(ToFileSystemPath(entry->filePatterns));
  RuleLibrary library = Library();
  LibraryOutcome outcome = library.Rename(from, to);
  // Reached with changed patterns only once the rename has worked. If loading or saving then
  // fails, the new name stands, and outcome carries the reason to the warning below.
  if (!outcome && newPatterns != patterns) {
    // The patterns live in the rule's own file: it is written again under its new name.
    if (const std::optional<RuleForm> form = library.LoadForm(to, outcome))
      outcome = library.Save(to, *form, newPatterns, true);
  }
  if (outcome)
    context_.prompts.Warn(this, QString::fromStdString(LibraryMessage(outcome, true)));
  RefreshRules();
}

void CKepView::OnDeleteRule() {
  using namespace skerrivel;
  if (!activeRule_)
    return;
  const std::string name = *activeRule_;
  if (!context_.prompts.Ask(this,
                            QStringLiteral("ルール「%1」を削除しますか?").arg(RuleName(name))))
    return;
  // kep.ini keeps the rule: only its name goes.
  if (const LibraryOutcome removed = Library().Remove(name))
    context_.prompts.Warn(this, QString::fromStdString(LibraryMessage(removed, true)));
  // The profile still holds the rule, so the active name has to be worked out again from what is
  // left in the library.
  RefreshRules();
}
