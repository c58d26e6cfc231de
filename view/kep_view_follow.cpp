// CKepView's following of the open files: the session on its own thread, and its batches joining
// the list with the selection, the sort and the place in the list kept.
#include <QScrollBar>

#include "engine/table/table_order.h"
#include "view/chart_feed.h"
#include "view/follow_session.h"
#include "view/follow_status.h"
#include "view/growing_files.h"
#include "view/kep_view.h"
#include "view/result_model.h"
#include "view/run_summary.h"

void CKepView::OnFollow() {
  if (following())
    StopFollowing(true);
  else if (CanFollow())
    StartFollowing();
  emit commandStateChanged();
}

void CKepView::StartFollowing() {
  using namespace skerrivel;
  // When no file can grow as it is read (all compressed or UTF-16), following would say it is on
  // and does nothing: it does not start, and the status bar says which files and why. Beside a
  // file that can grow, the follower says of each that it is not followed.
  QStringList notFollowed;
  for (const FollowedFile& file : followFrom_) {
    const std::optional<QString> why = WhyNotFollowable(file.path);
    if (!why)
      break;
    notFollowed << NotFollowedMessage(file.path, *why);
  }
  if (static_cast<std::size_t>(notFollowed.size()) == followFrom_.size()) {
    ShowWarnings(runWarnings_ + notFollowed);
    QString note = notFollowed.front();
    if (notFollowed.size() > 1)
      note += QStringLiteral("（ほか %1 ファイルも）").arg(notFollowed.size() - 1);
    ShowNote(note);
    return;
  }
  std::optional<ShownSort> sort;
  if (sortedColumn_) {
    sort = ShownSort{*sortedColumn_,
                     context_.sortDirections.Get(*sortedColumn_) == SortDirection::kDescending};
  }
  FollowSession::Setup setup{followFrom_, rule_, context_.conditions,
                             codePage_,   sort,  chartShown_ ? chartColumns_ : std::nullopt};
  follow_ = std::make_unique<FollowSession>(std::move(setup), table(), [this] {
    QMetaObject::invokeMethod(this, &CKepView::OnFollowBatchReady, Qt::QueuedConnection);
  });
  followRecordsCounted_ = recordsCounted_;
  textArrived_.reset();
  followEvent_.clear();
  ShowWarnings(runWarnings_);
  ShowNote({});
  ShowFollowSummary();
}

void CKepView::StopFollowing(bool finish) {
  if (!follow_)
    return;
  followFrom_ = follow_->Stop(finish);
  if (finish)
    TakeFollowed();
  follow_.reset();
  followTakeDue_ = false;
  followSummaryDue_.stop();
  recordsCounted_ = followRecordsCounted_;
  // What became of the files while they were followed is no news once following is off.
  followEvent_.clear();
  if (finish)
    ShowFollowSummary();
}

void CKepView::OnFollowBatchReady() {
  // The session tells at most once a batch gap; while a run is under way its end takes the batch.
  if (follow_)
    TakeFollowed();
}

void CKepView::TakeFollowed() {
  followTakeDue_ = follow_ && runner_.IsRunning();
  if (!follow_ || runner_.IsRunning())
    return;
  JoinFollowed(follow_->Take());
}

void CKepView::JoinFollowed(skerrivel::FollowBatch batch) {
  using namespace skerrivel;
  QScrollBar* scroll = verticalScrollBar();
  const bool atBottom = scroll->value() >= scroll->maximum();
  std::optional<ShownSort> sort;
  if (sortedColumn_) {
    sort = ShownSort{*sortedColumn_,
                     context_.sortDirections.Get(*sortedColumn_) == SortDirection::kDescending};
  }
  const std::size_t rowsBefore = table().RowCount();
  if (batch.rows && table().columns().grouping()) {
    // Copied before the last sort: put in its order here (groups, not records: few).
    const bool sameSort = batch.sortedBy.has_value() == sort.has_value() &&
                          (!sort || (batch.sortedBy->column == sort->column &&
                                     batch.sortedBy->descending == sort->descending));
    if (!sameSort && sort)
      TableOrder(*batch.rows).SortRows(sort->column, sort->descending);
    followRecordsCounted_ = batch.recordsCounted;
    follow_->Recycle(model_->ReplaceGroups(std::move(*batch.rows)));
    model_->SetCountScale({batch.largestCount, batch.recordsCounted});
    FitCountColumn();
  } else if (batch.rows) {
    follow_->Recycle(model_->AddRows(std::move(*batch.rows), sort));
  }
  // The chart's counts were worked out on the following thread; its feed draws them on its own.
  if (batch.chartOfGroups)
    chartFeed_->Replace(std::move(*batch.chartOfGroups), ChartLabelsOf(table()), true);
  if (batch.chartTimesAdded)
    chartFeed_->AddTimes(std::move(*batch.chartTimesAdded));
  // Counts alone moving leave the number column and the scroll range as they are.
  if (table().RowCount() != rowsBefore) {
    FitNumberColumn();
    if (atBottom) {
      updateGeometries();
      scroll->setValue(scroll->maximum());
    }
  }
  if (!batch.events.empty())
    followEvent_ = FollowEventMessage(batch.events.back());
  if (batch.textArrived)
    textArrived_ = batch.textArrived;
  constexpr std::chrono::milliseconds kCountsGap{1000};
  const qint64 sinceShown = followSummaryShown_.isValid() ? followSummaryShown_.elapsed() : 0;
  if (!batch.events.empty() || ArrivalSecond() != followSummaryArrival_ ||
      !followSummaryShown_.isValid() || sinceShown >= kCountsGap.count()) {
    ShowFollowSummary();
  } else if (!followSummaryDue_.isActive()) {
    // A batch gap later than the second is up: while text keeps coming, the batch that brings
    // the next second shows the counts with it, and the timer, due at the same moment, showed
    // them once more just before (a layout of the window and a repaint each, twice a second).
    followSummaryDue_.start(std::chrono::milliseconds(kCountsGap.count() - sinceShown) +
                            skerrivel::FollowSession::kBatchGap);
  }
  emit commandStateChanged();
}

std::optional<std::chrono::seconds> CKepView::ArrivalSecond() const {
  if (!textArrived_)
    return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(textArrived_->time_since_epoch());
}

void CKepView::ShowFollowSummary() {
  followSummaryDue_.stop();
  followSummaryShown_.start();
  followSummaryArrival_ = ArrivalSecond();
  summary_ = skerrivel::FollowSummary(table().RowCount(), table().columns().grouping(),
                                      followRecordsCounted_, following(), textArrived_);
  findings_ = followEvent_;
  // The last command's note stays: a batch of rows is no news about it.
  EmitSummary();
}
