// CKepView's commands on the rows it shows: CSV output, sorting by a column, the record dialog.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <filesystem>

#include "engine/profile/rule_profile.h"
#include "engine/report/csv_report.h"
#include "engine/table/sorting.h"
#include "engine/table/table_order.h"
#include "view/file_names.h"
#include "view/follow_session.h"
#include "view/kep_view.h"
#include "view/result_model.h"
#include "view/row_copy.h"
#include "view/user_prompts.h"

namespace {

const QString kCsvDoneCaption = QStringLiteral("Vantreslo");
const QString kCsvDoneMessage = QStringLiteral("出力しました");
const QString kCsvCancelledMessage = QStringLiteral("CSV出力をキャンセルしました");
const QString kSortCancelledMessage = QStringLiteral("並べ替えをキャンセルしました");
const QString kCopyCancelledMessage = QStringLiteral("コピーをキャンセルしました");
const QString kCopyRowsText = QStringLiteral("選択行をコピー(&C)");
const QString kSelectAllText = QStringLiteral("すべて選択(&A)");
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
  RunOutcome outcome;
  const QString label = QStringLiteral("%1 に出力しています…").arg(QFileInfo(*target).fileName());
  runner_.Run(this, label, true, [&](const ProgressKeepGoing& progress) {
    outcome = WriteCsvReport(table(), options, path, progress);
  });
  switch (outcome.status) {
    case RunStatus::kDone:
      ShowNote({});
      context_.prompts.Inform(this, kCsvDoneCaption, kCsvDoneMessage);
      break;
    case RunStatus::kCancelled:
      ShowNote(kCsvCancelledMessage);
      break;
    case RunStatus::kFileError:
      ShowNote({});
      context_.prompts.Warn(this, QString::fromStdString(outcome.message()));
      break;
  }
  emit commandStateChanged();
}

void CKepView::OnColumnClick(int column) {
  using namespace skerrivel;
  if (runner_.IsRunning())
    return;
  // The header moved its arrow at the click; it shows what the rows are sorted by, so it goes
  // back until they are.
  ShowSortIndicator();
  const ResultTable& rows = table();
  if (const auto direction = ToggleClickedColumn(rows, context_.sortDirections, column)) {
    const bool descending = *direction == SortDirection::kDescending;
    // The worker only reads the table while the list keeps painting; the window's thread does no
    // more than switch to the new order.
    const std::vector<ItemData> held = model_->HeldItems();
    std::optional<std::vector<ItemData>> order;
    std::vector<std::size_t> heldPositions;
    const auto sort = [&](const ProgressKeepGoing& progress) {
      order = TableOrder::SortedOrder(rows, column, descending,
                                      [&] { return !progress || progress(0, std::nullopt); });
      if (order)
        heldPositions = ResultListModel::PositionsIn(*order, held);
    };
    bool cancelled = false;
    if (rows.RowCount() >= kRowsSortedInBackground) {
      runner_.Run(this, QStringLiteral("並べ替えています…"), true, sort);
      cancelled = runner_.CancelRequested();
    } else {
      sort({});
    }
    if (order && !cancelled) {
      model_->ApplyOrder(std::move(*order), held, heldPositions);
      sortedColumn_ = column;
      if (follow_)
        follow_->SetSort(ShownSort{column, descending});
      ShowNote({});
    } else {
      // Cancelled: the rows keep their order, and the next click sorts this way again.
      context_.sortDirections.Toggle(column);
      ShowNote(kSortCancelledMessage);
    }
  }
  // The header turns its indicator on any click; it shows only what the rows are sorted by.
  ShowSortIndicator();
}

void CKepView::OnCopyRows() {
  using namespace skerrivel;
  if (runner_.IsRunning())
    return;
  RowRanges ranges;
  std::size_t rowsSelected = 0;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    ranges.emplace_back(static_cast<std::size_t>(range.top()),
                        static_cast<std::size_t>(range.bottom()));
    rowsSelected += static_cast<std::size_t>(range.height());
  }
  if (ranges.empty())
    return;
  std::optional<QString> text;
  const auto copy = [&](const ProgressKeepGoing& progress) {
    text = RowsAsTabSeparatedText(table(), ranges, [&] { return !progress || progress(0, {}); });
  };
  // The text of many rows is built on the worker; the clipboard is set here.
  if (rowsSelected >= kRowsSortedInBackground) {
    runner_.Run(this, QStringLiteral("コピーしています…"), true, copy);
    if (runner_.CancelRequested())
      text.reset();
  } else {
    copy({});
  }
  if (text) {
    QApplication::clipboard()->setText(*text);
    ShowNote({});
  } else {
    ShowNote(kCopyCancelledMessage);
  }
}

void CKepView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(kCopyRowsText, this, &CKepView::OnCopyRows);
  copy->setEnabled(selectionModel()->hasSelection() && !runner_.IsRunning());
  QAction* all = menu.addAction(kSelectAllText, this, &QAbstractItemView::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(table().RowCount() > 0 && !runner_.IsRunning());
  menu.exec(event->globalPos());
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
  const int shown = std::min(table().columns().valueColumns(), skerrivel::kKeyCount);
  for (int column = 1; column <= shown; ++column)
    texts[static_cast<std::size_t>(column - 1)] = table().Cell(row, column);
  context_.prompts.ShowRecord(this, texts, table().columns().codePage());
}
