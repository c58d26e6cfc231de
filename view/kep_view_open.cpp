// CKepView's way from a file to the list: Open, OpenAndRun, Redisplay, the pick-up run, and the
// two dialogs that change what a run picks up.
#include <QFileInfo>

#include "engine/byte_source.h"
#include "engine/file_error.h"
#include "settings/kep_keys.h"
#include "settings/profile_file.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/program_name.h"
#include "view/result_model.h"
#include "view/user_prompts.h"

namespace {

// Sizes of the fields the missing-rule check reads START and KEY1 into.
constexpr std::size_t kStartBuffer = 280;

const QString kNoRuleMessage = QStringLiteral("ルールが設定されていません");
const QString kCancelledMessage = QStringLiteral("読み込みをキャンセルしました");

}  // namespace

void CKepView::OnFileOpen() {
  if (const std::optional<QString> chosen = context_.prompts.ChooseFileToOpen(this))
    OpenAndRun(skerrivel::ToFileSystemPath(*chosen));
}

void CKepView::OpenAndRun(const std::string& path) {
  namespace kep = skerrivel::kep;
  if (runner_.IsRunning())
    return;
  const skerrivel::ProfileFile& profile = context_.profile;
  const bool ruleSet =
      !profile.ReadString(kep::kRuleSection, kep::kStart, "", kStartBuffer).empty() &&
      !profile.ReadString(kep::kRuleSection, kep::BeginKey(1), "", skerrivel::kRuleTextBuffer)
           .empty();
  if (!ruleSet) {
    context_.prompts.Warn(this, kNoRuleMessage);
    if (!context_.prompts.EditRule(this, context_.profile))
      return;
  }
  filePath_ = path;
  emit titleChanged(skerrivel::kProgramName + QStringLiteral(" - ") +
                    skerrivel::FromFileSystemPath(path));
  RunPickUp();
}

void CKepView::OnRedisplay() {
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
  const auto work = [&](const ProgressFn& progress) {
    PickUpOutcome outcome;
    std::unique_ptr<ByteSource> source =
        OpenFileSource(path, OpenFileOptions{.regularFilesOnly = true}, outcome.error);
    if (!source) {
      outcome.status = PickUpStatus::kFileError;
      return outcome;
    }
    return ScanRecords(*source, rule, conditions, codePage, filled, progress);
  };
  const QString fileName = QFileInfo(skerrivel::FromFileSystemPath(path)).fileName();
  const PickUpOutcome outcome = runner_.Run(this, fileName, work);

  switch (outcome.status) {
    case PickUpStatus::kDone:
      textLoaded_ = outcome.textLoaded;
      model_->ReplaceTable(std::move(filled));
      break;
    case PickUpStatus::kCancelled:
      textLoaded_ = outcome.textLoaded;
      emit statusMessage(kCancelledMessage);
      break;
    case PickUpStatus::kFileError:
      context_.prompts.Warn(this, QString::fromStdString(FileErrorMessage(outcome.error)));
      break;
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
