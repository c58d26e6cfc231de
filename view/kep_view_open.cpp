// CKepView's way from a file to the list: Open, OpenAndRun, Redisplay, the pick-up run, and the
// two dialogs that change what a run picks up.
#include <QFileInfo>
#include <chrono>

#include "engine/file_error.h"
#include "engine/pick_up_inputs.h"
#include "settings/kep_keys.h"
#include "settings/profile_file.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/program_name.h"
#include "view/result_model.h"
#include "view/run_summary.h"
#include "view/user_prompts.h"

namespace {

const QString kNoRuleMessage = QStringLiteral("ルールが設定されていません");

// The records a grouped table counted: the sum of its counts.
std::uint64_t RecordsCounted(const skerrivel::ResultTable& table) {
  std::uint64_t records = 0;
  for (std::size_t row = 0; row < table.RowCount(); ++row)
    records += table.Count(row);
  return records;
}

}  // namespace

void CKepView::OnFileOpen() {
  if (const std::optional<QString> chosen = context_.prompts.ChooseFileToOpen(this))
    OpenAndRun(skerrivel::ToFileSystemPath(*chosen));
}

void CKepView::OpenAndRun(const std::string& path) {
  namespace kep = skerrivel::kep;
  if (runner_.IsRunning()) {
    CancelRunThen([this, path] { OpenAndRun(path); });
    return;
  }
  // Key 1 alone makes a rule: START plays no part in the scan and nothing writes it, so asking
  // for it would call every rule missing.
  const bool ruleSet = !context_.profile
                            .ReadString(kep::kRuleSection, kep::BeginKey(skerrivel::KeyNumber{1}),
                                        "", skerrivel::kRuleTextBuffer)
                            .empty();
  if (!ruleSet) {
    context_.prompts.Warn(this, kNoRuleMessage);
    if (!context_.prompts.EditRule(this, context_.profile))
      return;
  }
  filePath_ = path;
  emit titleChanged(skerrivel::kProgramName + QStringLiteral(" - ") +
                    skerrivel::FromFileSystemPath(path));
  emit fileOpened(skerrivel::FromFileSystemPath(path));
  RunPickUp();
}

void CKepView::OnRedisplay() {
  if (runner_.IsRunning()) {
    CancelRunThen([this] { OnRedisplay(); });
    return;
  }
  if (CanSearchOrRedisplay())
    RunPickUp();
}

void CKepView::RunPickUp() {
  using namespace skerrivel;
  if (filePath_.empty() || runner_.IsRunning())
    return;
  textLoaded_ = false;
  BuildColumns();

  // The worker fills a table of its own with copies of everything it reads; the list shows the
  // table once the run is over.
  ResultTable filled;
  filled.BuildColumns(rule_, context_.conditions, widths_, codePage_);
  const std::string path = filePath_;
  const Rule rule = rule_;
  const SearchConditions conditions = context_.conditions;
  const CodePage codePage = codePage_;
  std::uint64_t recordsCounted = 0;
  const auto started = std::chrono::steady_clock::now();
  const auto work = [&](const ProgressFn& progress) {
    const PickUpInputsOutcome outcome = PickUpInputs(
        {{path}}, {.open = {.regularFilesOnly = true, .codePage = codePage.id()}, .threads = 0},
        rule, conditions, codePage, filled, progress);
    if (outcome.status == RunStatus::kDone && filled.grouping())
      recordsCounted = RecordsCounted(filled);
    return PickUpOutcome(outcome);
  };
  const QString fileName = QFileInfo(skerrivel::FromFileSystemPath(path)).fileName();
  PickUpOutcome outcome = runner_.Run(this, fileName, work);
  // Work that was asked to stop may still have finished: a cancelled run's rows never show.
  if (runner_.CancelRequested() && outcome.status == RunStatus::kDone)
    outcome.status = RunStatus::kCancelled;

  switch (outcome.status) {
    case RunStatus::kDone: {
      textLoaded_ = outcome.textLoaded;
      const std::uint64_t rows = filled.RowCount();
      const bool grouping = filled.grouping();
      model_->ReplaceTable(std::move(filled));
      FitNumberColumn();
      emit runSummaryChanged(DoneRunSummary(rows, grouping, recordsCounted,
                                            std::chrono::steady_clock::now() - started));
      break;
    }
    case RunStatus::kCancelled:
      textLoaded_ = outcome.textLoaded;
      emit runSummaryChanged(kPickUpCancelledText);
      break;
    case RunStatus::kFileError: {
      const QString message = QString::fromStdString(outcome.message());
      emit runSummaryChanged(message);
      context_.prompts.Warn(this, message);
      break;
    }
  }
  emit commandStateChanged();
}

void CKepView::OnSearch() {
  if (!CanSearchOrRedisplay())
    return;
  std::array<std::string, skerrivel::kKeyCount> keyNames;
  for (int k = 0; k < skerrivel::kKeyCount; ++k)
    keyNames[static_cast<std::size_t>(k)] = rule_.keys[static_cast<std::size_t>(k)].beginText;
  if (context_.prompts.EditConditions(this, context_.conditions, keyNames, codePage_))
    RunPickUp();
}

void CKepView::OnSettings() {
  context_.prompts.EditRule(this, context_.profile);
}
