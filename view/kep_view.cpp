// CKepView's list: its look, its columns and their widths, and the painting of its rows.
#include "view/kep_view.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "engine/profile/column_widths_profile.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"
#include "view/chart_feed.h"
#include "view/follow_session.h"
#include "view/program_name.h"
#include "view/result_model.h"
#include "view/row_delegate.h"
#include "view/run_summary.h"

using skerrivel::ResultListModel;

CKepView::CKepView(const skerrivel::ViewContext& context, QWidget* parent)
    : ReportListView(parent),
      context_(context),
      model_(new ResultListModel(this)),
      delegate_(new skerrivel::RowDelegate(this)),
      startSettings_(std::make_unique<const skerrivel::ProfileFile>(context.profile.Snapshot())),
      widths_(skerrivel::LoadColumnWidths(*startSettings_)),
      chartFeed_(new skerrivel::ChartFeed(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  setAlternatingRowColors(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  QHeaderView* columns = header();
  columns->setSectionsMovable(false);
  columns->setSectionsClickable(true);
  columns->setStretchLastSection(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setMinimumSectionSize(0);
  columns->viewport()->installEventFilter(this);
  connect(columns, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (trackingDivider_)
      draggedWidths_[column] = width;
  });
  connect(columns, &QHeaderView::sectionClicked, this, &CKepView::OnColumnClick);
  connect(this, &QAbstractItemView::doubleClicked, this, [this] { OnOpenItem(); });
  connect(model_, &QAbstractItemModel::modelReset, this, &CKepView::commandStateChanged);
  followSummaryDue_.setSingleShot(true);
  connect(&followSummaryDue_, &QTimer::timeout, this, [this] {
    if (following())
      ShowFollowSummary();
  });
  // Queued: the command whose run just ended finishes its own work first.
  runner_.SetFinishedCallback([this] {
    if (!waitingForRun_.empty())
      QMetaObject::invokeMethod(this, &CKepView::RunWaitingRequests, Qt::QueuedConnection);
    // Rows that came during the run join now.
    if (followTakeDue_)
      QMetaObject::invokeMethod(this, &CKepView::TakeFollowed, Qt::QueuedConnection);
    if (chartRecountDue_)
      QMetaObject::invokeMethod(this, &CKepView::RecountChart, Qt::QueuedConnection);
  });
}

void CKepView::CancelRunThen(std::function<void()> request) {
  waitingForRun_.push_back(std::move(request));
  if (runner_.IsRunning())
    runner_.Cancel();
  else
    RunWaitingRequests();
}

void CKepView::RunWaitingRequests() {
  // A request that starts a run of its own leaves the rest waiting for that run.
  while (!waitingForRun_.empty() && !runner_.IsRunning()) {
    const std::function<void()> request = std::move(waitingForRun_.front());
    waitingForRun_.pop_front();
    request();
  }
}

CKepView::~CKepView() {
  StopFollowing(false);
  // The only time the widths reach the settings file; a failed write has nobody to tell.
  (void)skerrivel::SaveColumnWidths(context_.profile, widths_);
}

const skerrivel::ResultTable& CKepView::table() const {
  return model_->table();
}

void CKepView::LeaveRowsToProcessExit() {
  model_->LeaveRowsToProcessExit();
}

void CKepView::OnInitialUpdate() {
  emit titleChanged(skerrivel::kProgramName);
  if (const std::unique_ptr<const skerrivel::ProfileFile> start = std::move(startSettings_))
    BuildColumnsFrom(*start);
  else
    BuildColumns();
  runWarnings_.clear();
  ShowWarnings({});
  ShowSummary(skerrivel::kReadyText);
}

void CKepView::ShowSummary(const QString& summary, const QString& findings) {
  summary_ = summary;
  findings_ = findings;
  note_.clear();
  EmitSummary();
}

void CKepView::ShowNote(const QString& note) {
  if (note == note_)
    return;
  note_ = note;
  EmitSummary();
}

void CKepView::ShowWarnings(const QStringList& warnings) {
  emit warningsChanged(warnings);
}

void CKepView::EmitSummary() {
  QString text = summary_;
  for (const QString* part : {&note_, &findings_}) {
    if (!part->isEmpty())
      text += QStringLiteral("  ") + *part;
  }
  emit runSummaryChanged(text);
}

void CKepView::BuildColumns() {
  startSettings_.reset();
  // Rule and code page from one version of the file.
  BuildColumnsFrom(context_.profile.Snapshot());
}

void CKepView::BuildColumnsFrom(const skerrivel::ProfileFile& settings) {
  // The rows go: so does following them.
  StopFollowing(false);
  followFrom_.clear();
  rule_ = skerrivel::LoadRule(settings);
  codePage_ = skerrivel::LoadCodePage(settings);
  model_->BuildColumns(rule_, context_.conditions, codePage_);
  // No rows: nothing for the chart either, until a run counts it.
  chartColumns_.reset();
  chartFeed_->Clear();
  sortedColumn_.reset();
  ShowSortIndicator();
  ApplyColumnWidths();
}

void CKepView::ApplyColumnWidths() {
  const skerrivel::TableColumns& columns = table().columns();
  for (int column = 0; column < columns.ColumnCount(); ++column)
    header()->resizeSection(column, skerrivel::StartingWidth(columns.column(column), widths_));
  FitNumberColumn();
}

void CKepView::FitNumberColumn() {
  if (table().columns().ColumnCount() == 0)
    return;
  header()->resizeSection(0, skerrivel::NumberColumnWidth(table().RowCount(), fontMetrics(),
                                                          skerrivel::kNumberColumnWidth));
}

void CKepView::FitCountColumn() {
  if (!delegate_->countBars() || !table().columns().grouping() ||
      table().columns().ColumnCount() == 0)
    return;
  const int column = table().columns().ColumnCount() - 1;
  const int needed = skerrivel::CountWithShareWidth(model_->countScale().largest, fontMetrics());
  if (header()->sectionSize(column) < needed)
    header()->resizeSection(column, needed);
}

void CKepView::SetCountBars(bool on) {
  delegate_->SetCountBars(on);
  FitCountColumn();
  viewport()->update();
}

bool CKepView::countBars() const {
  return delegate_->countBars();
}

void CKepView::OnHeaderEndTrack(int column, int width) {
  widths_.StoreDraggedWidth(column, width);
  viewport()->update();
}

bool CKepView::eventFilter(QObject* watched, QEvent* event) {
  // The header reports every step of a divider drag (and the sizing of a double click on a
  // divider); only the user's hand counts, and the width counts when the button is let go.
  if (watched == header()->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        trackingDivider_ = true;
        break;
      case QEvent::MouseButtonRelease: {
        trackingDivider_ = false;
        const auto dragged = std::exchange(draggedWidths_, {});
        for (const auto& [column, width] : dragged)
          OnHeaderEndTrack(column, width);
        break;
      }
      default:
        break;
    }
  }
  return ReportListView::eventFilter(watched, event);
}

void CKepView::drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                       const QModelIndex& index, const QRegion& dirty) const {
  // Only the delegate paints: no highlight, alternating colour or focus mark from the style.
  const bool selected = selectionModel()->isSelected(index.siblingAtColumn(0));
  const QHeaderView* columns = header();
  for (int column = 0; column < columns->count(); ++column) {
    if (columns->isSectionHidden(column))
      continue;
    QStyleOptionViewItem cell = options;
    cell.rect = QRect(columns->sectionViewportPosition(column), options.rect.y(),
                      columns->sectionSize(column), options.rect.height());
    // A selected row's first text and frame span the whole row; in any other row each cell
    // covers what lies under it, so a cell outside the repainted area changes nothing there.
    if (!selected && !dirty.intersects(cell.rect))
      continue;
    cell.state.setFlag(QStyle::State_Selected, selected);
    cell.state.setFlag(QStyle::State_HasFocus, false);
    itemDelegate()->paint(painter, cell, index.siblingAtColumn(column));
  }
}

void CKepView::keyPressEvent(QKeyEvent* event) {
  // The list's own copy key would put a cell on the clipboard; Copy is a command without a
  // handler here, so its keys do nothing.
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOpenItem();
    event->accept();
    return;
  }
  ReportListView::keyPressEvent(event);
}

void CKepView::ShowSortIndicator() {
  if (!sortedColumn_) {
    header()->setSortIndicatorShown(false);
    return;
  }
  const bool descending =
      context_.sortDirections.Get(*sortedColumn_) == skerrivel::SortDirection::kDescending;
  header()->setSortIndicator(*sortedColumn_, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  header()->setSortIndicatorShown(true);
}
