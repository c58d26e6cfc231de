// CKepView's following of the open files: the session on its own thread, and its batches joining
// the list with the selection, the sort and the place in the list kept.
#include <QScrollBar>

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
  // A file that cannot grow as it is read (compressed, UTF-16) is not followed: its rows are in
  // the list already, and the status bar says which file it is and why.
  std::vector<FollowedFile> followed;
  QStringList notFollowed;
  std::vector<std::pair<std::string, QString>> whyNot;
  for (const FollowedFile& file : followFrom_) {
    if (const std::optional<QString> why = WhyNotFollowable(file.path))
      whyNot.emplace_back(file.path, *why);
    else
      followed.push_back(file);
  }
  for (const auto& [path, why] : whyNot)
    notFollowed << NotFollowedMessage(path, why, !followed.empty());
  if (followed.empty()) {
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
  FollowSession::Setup setup{followed, rule_, context_.conditions, codePage_, sort};
  follow_ = std::make_unique<FollowSession>(std::move(setup), table(), [this] {
    QMetaObject::invokeMethod(this, &CKepView::OnFollowBatchReady, Qt::QueuedConnection);
  });
  followRecordsCounted_ = recordsCounted_;
  textArrived_.reset();
  followEvent_.clear();
  notFollowed_ = notFollowed;
  ShowWarnings(runWarnings_ + notFollowed_);
  ShowNote({});
  ShowFollowSummary();
}

void CKepView::StopFollowing(bool finish) {
  if (!follow_)
    return;
  // Each followed file goes on from where following stopped; the others from where they were.
  const std::vector<skerrivel::FollowedFile> stoppedAt = follow_->Stop(finish);
  for (skerrivel::FollowedFile& file : followFrom_) {
    for (const skerrivel::FollowedFile& stopped : stoppedAt) {
      if (stopped.path == file.path)
        file = stopped;
    }
  }
  if (finish)
    TakeFollowed();
  follow_.reset();
  followTakeDue_ = false;
  followSummaryDue_.stop();
  recordsCounted_ = followRecordsCounted_;
  // What became of the files while they were followed is no news once following is off.
  followEvent_.clear();
  notFollowed_.clear();
  ShowWarnings(runWarnings_);
  if (finish)
    ShowFollowSummary();
}

void CKepView::OnFollowBatchReady() {
  // The session tells at most once a batch gap; while a run is under way its end takes the batch.
  if (follow_)
    TakeFollowed();
}

void CKepView::TakeFollowed() {
  using namespace skerrivel;
  followTakeDue_ = follow_ && runner_.IsRunning();
  if (!follow_ || runner_.IsRunning())
    return;
  FollowBatch batch = follow_->Take();
  QScrollBar* scroll = verticalScrollBar();
  const bool atBottom = scroll->value() >= scroll->maximum();
  std::optional<ShownSort> sort;
  if (sortedColumn_) {
    sort = ShownSort{*sortedColumn_,
                     context_.sortDirections.Get(*sortedColumn_) == SortDirection::kDescending};
  }
  const std::size_t rowsBefore = table().RowCount();
  if (batch.rows && table().grouping()) {
    // Copied before the last sort: put in its order here (groups, not records: few).
    const bool sameSort = batch.sortedBy.has_value() == sort.has_value() &&
                          (!sort || (batch.sortedBy->column == sort->column &&
                                     batch.sortedBy->descending == sort->descending));
    if (!sameSort && sort)
      batch.rows->SortRows(sort->column, sort->descending);
    followRecordsCounted_ = batch.recordsCounted;
    follow_->Recycle(model_->ReplaceGroups(std::move(*batch.rows)));
  } else if (batch.rows) {
    follow_->Recycle(model_->AddRows(std::move(*batch.rows), sort));
  }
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
  summary_ = skerrivel::FollowSummary(table().RowCount(), table().grouping(), followRecordsCounted_,
                                      following(), textArrived_);
  QStringList findings;
  if (!followEvent_.isEmpty())
    findings << followEvent_;
  if (!notFollowed_.isEmpty()) {
    QString said = notFollowed_.front();
    if (notFollowed_.size() > 1)
      said += QStringLiteral("（ほか %1 ファイルも）").arg(notFollowed_.size() - 1);
    findings << said;
  }
  findings_ = findings.join(QStringLiteral("  "));
  // The last command's note stays: a batch of rows is no news about it.
  EmitSummary();
}
