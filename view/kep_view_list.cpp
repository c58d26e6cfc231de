// CKepView's commands on the rows it shows: CSV output, sorting by a column, the record dialog.
#include <QFileInfo>
#include <QItemSelectionModel>
#include <filesystem>

#include "engine/csv_report.h"
#include "engine/sorting.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/result_model.h"
#include "view/user_prompts.h"

namespace {

const QString kCsvDoneCaption = QStringLiteral("Vantreslo");
const QString kCsvDoneMessage = QStringLiteral("出力しました");
const QString kCsvCancelledMessage = QStringLiteral("CSV出力をキャンセルしました");
// Below this many rows a sort takes a blink, and a dialog flashing up would only distract.
constexpr std::size_t kRowsSortedInBackground = 200'000;

}  // namespace

void CKepView::OnCsvOutput() {
  using namespace skerrivel;
  if (!CanWriteCsv())
    return;
  const std::optional<QString> target = context_.prompts.ChooseCsvTarget(this);
  if (!target)
    return;
  const CsvOptions options = LoadCsvOptions(context_.profile);
  const std::filesystem::path path(ToFileSystemPath(*target));
  // The worker reads the table; the runner keeps every command that could change it from
  // starting meanwhile.
  CsvOutcome outcome;
  const QString label = QStringLiteral("%1 に出力しています…").arg(QFileInfo(*target).fileName());
  runner_.Run(this, label, true, [&](const ProgressFn& progress) {
    outcome = WriteCsvReport(table(), options, path,
                             [&](std::uint64_t rowsDone, std::uint64_t rowsTotal) {
                               return progress(rowsDone, rowsTotal);
                             });
  });
  switch (outcome.status) {
    case CsvStatus::kDone:
      context_.prompts.Inform(this, kCsvDoneCaption, kCsvDoneMessage);
      break;
    case CsvStatus::kCancelled:
      emit statusMessage(kCsvCancelledMessage);
      break;
    case CsvStatus::kFailed:
      context_.prompts.Warn(this, QString::fromStdString(FileErrorMessage(outcome.error)));
      break;
  }
  emit commandStateChanged();
}

void CKepView::OnColumnClick(int column) {
  if (runner_.IsRunning())
    return;
  const skerrivel::ResultTable& rows = table();
  if (const auto direction =
          skerrivel::ToggleClickedColumn(rows, context_.sortDirections, column)) {
    const bool descending = *direction == skerrivel::SortDirection::kDescending;
    std::vector<std::uint64_t> order;
    const auto sort = [&](const skerrivel::ProgressFn&) {
      order = rows.SortedOrder(column, descending);
    };
    // A big table is sorted on the worker, which only reads it while the list keeps painting;
    // the new order is applied here, on the window's thread.
    if (rows.RowCount() >= kRowsSortedInBackground) {
      runner_.Run(this, QStringLiteral("並べ替えています…"), false, sort);
    } else {
      sort({});
    }
    model_->ApplyOrder(std::move(order));
    sortedColumn_ = column;
  }
  // The header turns its indicator on any click; it shows only what the rows are sorted by.
  ShowSortIndicator();
}

void CKepView::OnOpenItem() {
  // The topmost selected row, whichever row was clicked.
  std::optional<int> topmost;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (!topmost || range.top() < *topmost)
      topmost = range.top();
  }
  if (!topmost)
    return;
  const auto row = static_cast<std::size_t>(*topmost);
  std::array<std::string, skerrivel::kKeyCount> texts;
  const int shown = std::min(table().valueColumns(), skerrivel::kKeyCount);
  for (int column = 1; column <= shown; ++column)
    texts[static_cast<std::size_t>(column - 1)] = table().Cell(row, column);
  context_.prompts.ShowRecord(this, texts, table().codePage());
}
