// CKepView's way from a file to the list: Open, OpenAndRun, Redisplay, the pick-up run, and the
// two dialogs that change what a run picks up.
#include <chrono>

#include "engine/profile/rule_profile.h"
#include "engine/rule/run_outcome.h"
#include "engine/scan/pick_up_inputs.h"
#include "engine/table/table_order.h"
#include "engine/tally/largest_groups.h"
#include "os/input_files.h"
#include "settings/profile_file.h"
#include "view/chart_feed.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/opened_files.h"
#include "view/partial_open.h"
#include "view/program_name.h"
#include "view/result_model.h"
#include "view/run_summary.h"
#include "view/user_prompts.h"

namespace {

const QString kNoRuleMessage = QStringLiteral("ルールが設定されていません");
const QString kOfferProposalQuestion = QStringLiteral("ファイルからルールを提案しますか?");
const QString kNothingToReadMessage = QStringLiteral("%1 には読み込めるファイルがありません。");
const QString kMixedMessage = QStringLiteral("部分レポートとほかのファイルは一緒に開けません。");
const QString kUnreadInPartialsMessage =
    QStringLiteral("部分レポートには、読めなかったファイルが記録されています:\n%1");

}  // namespace

void CKepView::OnFileOpen() {
  std::vector<std::string> chosen;
  for (const QString& file : context_.prompts.ChooseFilesToOpen(this))
    chosen.push_back(skerrivel::ToFileSystemPath(file));
  if (!chosen.empty())
    OpenAndRun(chosen);
}

void CKepView::OnFolderOpen() {
  if (const std::optional<QString> chosen = context_.prompts.ChooseFolderToOpen(this))
    OpenAndRun(skerrivel::ToFileSystemPath(*chosen));
}

void CKepView::OpenAndRun(const std::vector<std::string>& named) {
  if (named.empty())
    return;
  if (runner_.IsRunning()) {
    CancelRunThen([this, named] { OpenAndRun(named); });
    return;
  }
  // The files are listed once, here: Redisplay reads the same files again.
  std::vector<std::string> listed = skerrivel::ListInputFiles(named);
  const skerrivel::OpenedKind kind = skerrivel::KindOfOpened(listed);
  if (kind == skerrivel::OpenedKind::kMixed) {
    context_.prompts.Warn(this, kMixedMessage);
    return;
  }
  // Something other than a settings file in its place (a FIFO, a device, a log) is no missing
  // rule: the user is told what it is, and nothing else is read or asked. A partial report
  // carries its own rule.
  const skerrivel::ProfileFile settings = context_.profile.Snapshot();
  if (const skerrivel::FileError& unread = settings.readError();
      kind == skerrivel::OpenedKind::kLogs &&
      (unread.kind == skerrivel::FileErrorKind::kNotRegularFile ||
       unread.kind == skerrivel::FileErrorKind::kTooLarge)) {
    context_.prompts.Warn(this, QString::fromStdString(FileErrorMessage(unread)));
    return;
  }
  bool switched = false;
  // A named rule for logs of this name takes over before anything is read.
  if (kind == skerrivel::OpenedKind::kLogs && !listed.empty()) {
    const skerrivel::RuleLibrary library = Library();
    const skerrivel::RuleLibrary::Listing rules = library.List();
    const std::optional<std::string> forFile = skerrivel::RuleForFile(rules, listed.front());
    if (forFile && forFile != skerrivel::ActiveRuleName(library, rules, context_.profile) &&
        StoreNamedRule(*forFile)) {
      switched = true;
      switchedRuleNote_ = QStringLiteral("ルール「%1」に切り替えました")
                              .arg(skerrivel::FromFileSystemPath(*forFile));
      RefreshRules();
    }
  }
  // Key 1 alone makes a rule: START plays no part in the scan and nothing writes it, so asking
  // for it would call every rule missing. A partial report carries its own rule.
  if (!switched && !skerrivel::RuleIsSet(settings) && kind == skerrivel::OpenedKind::kLogs) {
    context_.prompts.Warn(this, kNoRuleMessage);
    // A rule from the file itself is offered first; the rule dialog stays the other way, and the
    // way left when nothing can be proposed.
    ProposalEnd proposal = ProposalEnd::kNothingProposed;
    if (!listed.empty() && context_.prompts.Ask(this, kOfferProposalQuestion))
      proposal = ProposeRuleFor(listed.front());
    if (proposal == ProposalEnd::kCancelled)
      return;
    if (proposal == ProposalEnd::kNothingProposed &&
        !context_.prompts.EditRule(this, context_.profile))
      return;
    RefreshRules();
  }
  filePaths_ = std::move(listed);
  partialsOpened_ = kind == skerrivel::OpenedKind::kPartialReports;
  if (filePaths_.empty()) {
    ReportNothingToRead(named.front());
    return;
  }
  // A folder is named by itself, not by whichever of its files is read first.
  if (named.size() == 1 && skerrivel::IsFolder(named.front()))
    emit titleChanged(skerrivel::OpenedFolderTitle(named.front(), filePaths_.size()));
  else
    emit titleChanged(skerrivel::OpenedFilesTitle(filePaths_));
  if (RunPickUp() == skerrivel::RunStatus::kFileError)
    return;
  // The paths as named, from the root: from the recent files they open the same files again,
  // whatever the current folder then.
  QStringList opened;
  for (const std::string& path : named)
    opened << skerrivel::FromFileSystemPath(skerrivel::AbsolutePath(path));
  emit filesOpened(opened);
}

void CKepView::ReportNothingToRead(const std::string& folder) {
  textLoaded_ = false;
  BuildColumns();
  emit titleChanged(skerrivel::OpenedFilesTitle({folder}));
  const QString message = kNothingToReadMessage.arg(skerrivel::FromFileSystemPath(folder));
  runWarnings_.clear();
  ShowWarnings({});
  ShowSummary(message);
  emit commandStateChanged();
  context_.prompts.Warn(this, message);
}

void CKepView::OnRedisplay() {
  if (runner_.IsRunning()) {
    CancelRunThen([this] { OnRedisplay(); });
    return;
  }
  if (CanSearchOrRedisplay())
    RunPickUp();
}

skerrivel::RunStatus CKepView::RunPickUp() {
  using namespace skerrivel;
  if (filePaths_.empty() || runner_.IsRunning())
    return RunStatus::kCancelled;
  if (partialsOpened_)
    return ShowOpenedPartials();
  textLoaded_ = false;
  // The run replaces the rows following adds to: it ends following, and says so.
  const bool endsFollowing = following();
  BuildColumns();

  // The worker fills a table of its own with copies of everything it reads; the list shows the
  // table once the run is over.
  ResultTable filled(TableColumns(rule_, context_.conditions, codePage_));
  std::vector<PickUpInput> inputs;
  for (const std::string& path : filePaths_)
    inputs.push_back(PickUpInput{.path = path});
  const Rule rule = rule_;
  // The minimum group size is applied here once the records are counted, so that the count
  // covers the groups it leaves out too.
  SearchConditions conditions = context_.conditions;
  conditions.minGroup.clear();
  const std::optional<int> minimumGroupSize = context_.conditions.MinimumGroupSize();
  const CodePage codePage = codePage_;
  std::uint64_t recordsCounted = 0;
  // The counts' scale, for the bars, and the chart's counts when it is shown: worked out here,
  // not on the window's thread.
  CountScale scale;
  const bool chart = chartShown_;
  const TimeReader reader = chart ? ChartTimeReader() : TimeReader(codePage_, ClockTime{});
  std::optional<ChartColumns> chartColumns;
  std::optional<ChartCounts> chartCounts;
  PickUpInputsOutcome picked;
  const auto started = std::chrono::steady_clock::now();
  const auto work = [&](const ProgressKeepGoing& progress) {
    picked = PickUpInputs(
        inputs, PickUpInputsOptions{.open = {.regularFilesOnly = true, .codePage = codePage.id()}},
        rule, conditions, codePage, filled, progress);
    if (picked.status == RunStatus::kDone && filled.columns().grouping()) {
      recordsCounted = ScaleOfCounts(TableRows(filled)).total;
      TableOrder(filled).ApplyMinimumGroupSize(minimumGroupSize);
      // The largest count shown, against every record counted.
      scale = {ScaleOfCounts(TableRows(filled)).largest, recordsCounted};
    }
    if (picked.status == RunStatus::kDone && chart) {
      const TableRows rows(filled);
      chartColumns = FindChartColumns(rows, reader);
      chartCounts = CountForChart(rows, *chartColumns, reader, true,
                                  [&] { return progress(picked.bytesRead, std::nullopt); });
      if (!chartCounts)
        picked.status = RunStatus::kCancelled;
    }
    return PickUpOutcome(picked);
  };
  PickUpOutcome outcome = runner_.Run(this, OpenedFilesName(filePaths_), work);
  // Work that was asked to stop may still have finished: a cancelled run's rows never show.
  if (runner_.CancelRequested() && outcome.status == RunStatus::kDone)
    outcome.status = RunStatus::kCancelled;

  const QString failures = FailedFilesMessage(picked.inputs);
  const QString failedNote = FailedFilesNote(picked.failedCount, inputs.size());
  switch (outcome.status) {
    case RunStatus::kDone: {
      textLoaded_ = outcome.textLoaded;
      const std::uint64_t rows = filled.RowCount();
      const bool grouping = filled.columns().grouping();
      const ChartLabels labels = ChartLabelsOf(filled);
      model_->ReplaceTable(std::move(filled));
      model_->SetCountScale(scale);
      if (chartCounts) {
        chartColumns_ = chartColumns;
        chartFeed_->Replace(std::move(*chartCounts), labels, false);
      }
      // Following goes on from where each file's text was read to.
      for (const InputReport& input : picked.inputs)
        followFrom_.push_back({input.path, input.error ? 0 : input.bytesRead});
      FitNumberColumn();
      FitCountColumn();
      recordsCounted_ = recordsCounted;
      QString summary = DoneRunSummary(rows, grouping, recordsCounted,
                                       std::chrono::steady_clock::now() - started);
      if (ConditionsFilter(context_.conditions))
        summary += QStringLiteral("  ") + kFilteredText;
      QStringList findings;
      if (!failedNote.isEmpty())
        findings << failedNote;
      // Rows read up to a damage are shown; the status bar says whose text was cut there.
      if (const QString damaged = DamagedFilesNote(picked.inputs); !damaged.isEmpty())
        findings << damaged;
      // A list left empty, or filled from bytes of another code page, says why.
      if (const QString warning = EncodingWarningNote(picked.inputs, codePage); !warning.isEmpty())
        findings << warning;
      if (!switchedRuleNote_.isEmpty())
        summary += QStringLiteral("  ") + switchedRuleNote_;
      runWarnings_ = FileWarnings(picked.inputs, codePage);
      ShowWarnings(runWarnings_);
      ShowSummary(summary, findings.join(QStringLiteral("  ")));
      if (!failures.isEmpty())
        context_.prompts.Warn(this, failures);
      break;
    }
    case RunStatus::kCancelled:
      textLoaded_ = outcome.textLoaded;
      runWarnings_.clear();
      ShowWarnings({});
      ShowSummary(kPickUpCancelledText);
      break;
    case RunStatus::kFileError: {
      // One file's failure reads as it always has; of several, each is named.
      const bool oneFile = inputs.size() == 1;
      const QString message = oneFile ? QString::fromStdString(outcome.message()) : failures;
      runWarnings_ = FileWarnings(picked.inputs, codePage);
      ShowWarnings(runWarnings_);
      ShowSummary(oneFile ? message : failedNote);
      context_.prompts.Warn(this, message);
      break;
    }
  }
  if (endsFollowing)
    ShowNote(kFollowEndedByRunText);
  switchedRuleNote_.clear();
  emit commandStateChanged();
  return outcome.status;
}

skerrivel::RunStatus CKepView::ShowOpenedPartials() {
  using namespace skerrivel;
  textLoaded_ = false;
  BuildColumns();
  PartialsOpened opened;
  // The groups cut to the minimum size and the counts' scale worked out with the sum, off the
  // window's thread.
  const std::optional<int> minimum = context_.conditions.MinimumGroupSize();
  CountScale scale;
  const auto started = std::chrono::steady_clock::now();
  runner_.Run(this, OpenedFilesName(filePaths_), [&](const ProgressKeepGoing&) {
    opened = ReadOpenedPartials(filePaths_);
    if (opened.failure.isEmpty() && opened.sum.making) {
      TableOrder(opened.sum.groups).ApplyMinimumGroupSize(minimum);
      scale = {ScaleOfCounts(TableRows(opened.sum.groups)).largest, opened.records};
    }
    return PickUpOutcome{};
  });
  RunStatus status = RunStatus::kDone;
  runWarnings_.clear();
  ShowWarnings({});
  if (runner_.CancelRequested()) {
    status = RunStatus::kCancelled;
    ShowSummary(kPickUpCancelledText);
  } else if (!opened.failure.isEmpty()) {
    status = RunStatus::kFileError;
    ShowSummary(opened.failure);
    context_.prompts.Warn(this, opened.failure);
  } else {
    // The partials' rule titles the columns and tells how their bytes read.
    rule_ = opened.sum.making->rule;
    codePage_ = opened.sum.making->codePage;
    ResultTable groups = std::move(opened.sum.groups);
    const std::uint64_t rows = groups.RowCount();
    model_->ReplaceTable(std::move(groups));
    model_->SetCountScale(scale);
    FitNumberColumn();
    FitCountColumn();
    textLoaded_ = true;
    // The chart, when shown, counts the summed groups as it counts an opened list.
    RecountChart();
    recordsCounted_ = opened.records;
    QString summary =
        DoneRunSummary(rows, true, opened.records, std::chrono::steady_clock::now() - started);
    // Of the conditions, only the minimum group size applies to partial reports.
    if (context_.conditions.MinimumGroupSize())
      summary += QStringLiteral("  ") + kFilteredText;
    ShowSummary(summary);
    if (!opened.unreadFiles.isEmpty())
      context_.prompts.Warn(this, kUnreadInPartialsMessage.arg(opened.unreadFiles.trimmed()));
  }
  emit commandStateChanged();
  return status;
}

void CKepView::OnSearch() {
  if (!CanSearchOrRedisplay())
    return;
  std::array<std::string, skerrivel::kKeyCount> keyNames;
  for (int k = 0; k < skerrivel::kKeyCount; ++k)
    keyNames[static_cast<std::size_t>(k)] =
        skerrivel::KeyTitle(rule_.keys[skerrivel::KeyIndex{k}], codePage_);
  if (context_.prompts.EditConditions(this, context_.conditions, keyNames, codePage_))
    RunPickUp();
}

void CKepView::OnSettings() {
  if (context_.prompts.EditRule(this, context_.profile))
    RefreshRules();
}
