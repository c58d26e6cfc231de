// The window's following thread: steps, waits, and hands what it found to the window, a batch
// gap apart, the groups copied at most once for each batch the window takes.
#include "view/follow_session.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"
#include "engine/table/table_reuse.h"
#include "view/table_disposal.h"

namespace skerrivel {
namespace {

// A table given back holding more than this (the first one the window replaces may be a big
// pick-up's) is freed instead of kept: emptied, it would keep its memory. A small table's regions
// commit a few huge pages each, most never touched.
constexpr std::size_t kMostSpareBytes = std::size_t{32} << 20;

}  // namespace

FollowSession::FollowSession(Setup setup, const ResultTable& shown,
                             std::function<void()> batchReady)
    : setup_(std::move(setup)),
      grouping_(shown.columns().grouping()),
      // Grouping, the groups shown are counted on, hidden ones below the minimum size too.
      found_(grouping_ ? TableFiller::CopyOfGroups(shown) : shown.WithSameColumns()),
      follower_(setup_.files, setup_.rule, setup_.conditions, setup_.codePage, found_),
      batchReady_(std::move(batchReady)),
      sort_(setup_.sort),
      chart_(setup_.chart) {
  worker_ = std::thread([this] { Run(); });
}

FollowSession::~FollowSession() {
  Stop(false);
  const MutexLock lock(mutex_);
  if (spare_)
    DisposeOffThread(std::move(*spare_));
}

void FollowSession::Run() {
  for (;;) {
    bool stop = false;
    bool finish = false;
    {
      const MutexLock lock(mutex_);
      stop = stopAsked_;
      finish = finishAsked_;
    }
    if (stop && !finish)
      return;
    const FollowStep step = stop ? follower_.Finish() : follower_.Step();
    Publish(step, stop);
    if (stop)
      return;
    if (step.morePending)
      continue;  // a backlog is read at once; its batches still come a gap apart
    std::chrono::milliseconds wait = std::chrono::hours(1);
    {
      const MutexLock lock(mutex_);
      // A batch held back is told once due; each change meanwhile is read as it comes (a file
      // truncated in place keeps only until then what was written to it) and joins it.
      if (HeldBack()) {
        wait = std::max(std::chrono::milliseconds(0),
                        std::chrono::ceil<std::chrono::milliseconds>(
                            nextBatchDue_ - std::chrono::steady_clock::now()));
      }
    }
    // A Wake sent since the look at stopAsked_ ends this wait at once.
    follower_.Wait(wait);
  }
}

bool FollowSession::HeldBack() {
  const bool anything = waiting_.rows || !waiting_.events.empty() || waiting_.textArrived;
  return !told_ && (anything || groupsChanged_);
}

std::optional<ChartCounts> FollowSession::ChartOfGroups(
    const ResultTable& groups, const std::optional<ChartColumns>& chart) const {
  if (!chart)
    return std::nullopt;
  // Lines just written: a syslog time takes the present year.
  const TimeReader reader(setup_.codePage, LocalClockTime(std::time(nullptr)));
  return CountForChart(TableRows(groups), *chart, reader, false);
}

std::optional<TimeTally> FollowSession::ChartTimesOf(
    const ResultTable& rows, const std::optional<ChartColumns>& chart) const {
  if (!chart || !chart->time || rows.RowCount() == 0)
    return std::nullopt;
  const TimeReader reader(setup_.codePage, LocalClockTime(std::time(nullptr)));
  return TallyTimes(TableRows(rows), *chart->time, reader, false);
}

void FollowSession::Publish(const FollowStep& step, bool finishing) {
  std::optional<ResultTable> groups;
  std::uint64_t recordsCounted = 0;
  std::uint64_t largestCount = 0;
  std::optional<ShownSort> sort;
  const auto now = std::chrono::steady_clock::now();
  // The chart's columns as they stand: what is counted for them is counted again below, under the
  // lock, should they have changed meanwhile.
  std::optional<ChartColumns> chart;
  std::uint64_t chartVersion = 0;
  {
    const MutexLock lock(mutex_);
    chart = chart_;
    chartVersion = chartVersion_;
  }
  std::optional<ChartCounts> chartOfGroups;
  std::optional<TimeTally> chartTimes;
  if (grouping_) {
    bool copy = false;
    {
      const MutexLock lock(mutex_);
      // A record is counted when the next one starts, when nothing to come can change it, or
      // when its text ends.
      groupsChanged_ = groupsChanged_ || step.recordsFound > 0 || step.recordsEndedEarly > 0 ||
                       !step.events.empty() || finishing;
      // Copied only to be told of at once: the copy waiting is replaced only once taken (Take
      // wakes this thread for a fresh one), or by the last one.
      copy = groupsChanged_ && ((!waiting_.rows && now >= nextBatchDue_) || finishing);
      if (copy) {
        groupsChanged_ = false;
        sort = sort_;
        groups = std::exchange(spare_, std::nullopt);
      }
    }
    if (copy) {
      if (groups)
        TableReuse(*groups).BecomeCopyOfGroups(found_);
      else
        groups = TableFiller::CopyOfGroups(found_);
      // Every record counted, those of the groups under the minimum size too.
      recordsCounted = ScaleOfCounts(TableRows(*groups)).total;
      TableOrder order(*groups);
      order.ApplyMinimumGroupSize(setup_.conditions.MinimumGroupSize());
      largestCount = ScaleOfCounts(TableRows(*groups)).largest;
      if (sort)
        order.SortRows(sort->column, sort->descending);
      chartOfGroups = ChartOfGroups(*groups, chart);
    }
  } else {
    chartTimes = ChartTimesOf(found_, chart);
  }
  bool tell = false;
  {
    const MutexLock lock(mutex_);
    const bool chartChanged = chartVersion != chartVersion_;
    if (groups) {
      waiting_.recordsCounted = recordsCounted;
      waiting_.largestCount = largestCount;
      waiting_.chartOfGroups =
          chartChanged ? ChartOfGroups(*groups, chart_) : std::move(chartOfGroups);
      waiting_.rows = std::move(groups);
      waiting_.sortedBy = sort;
    } else if (!grouping_ && found_.RowCount() > 0) {
      if (chartChanged)
        chartTimes = ChartTimesOf(found_, chart_);
      if (chartTimes && waiting_.chartTimesAdded)
        waiting_.chartTimesAdded->Merge(*chartTimes);
      else if (chartTimes)
        waiting_.chartTimesAdded = std::move(chartTimes);
      // The rows change tables rather than memory: found_ goes on in a table the window gave back
      // (warm pages), or in the memory it had, the rows copied into the batch still waiting.
      if (!waiting_.rows) {
        waiting_.rows = spare_ ? *std::exchange(spare_, std::nullopt) : found_.WithSameColumns();
        TableReuse(*waiting_.rows).SwapRows(found_);
      } else {
        TableReuse(*waiting_.rows).AppendCopiesOf(found_);
      }
    }
    waiting_.events.insert(waiting_.events.end(), step.events.begin(), step.events.end());
    if (step.bytesRead > 0)
      waiting_.textArrived = std::chrono::system_clock::now();
    const bool anything = waiting_.rows || !waiting_.events.empty() || waiting_.textArrived;
    tell = anything && !told_ && (now >= nextBatchDue_ || finishing);
    if (tell) {
      told_ = true;
      nextBatchDue_ = now + kBatchGap;
    }
  }
  if (tell)
    batchReady_();
}

FollowBatch FollowSession::Take() {
  FollowBatch batch;
  bool copyDue = false;
  {
    const MutexLock lock(mutex_);
    batch = std::exchange(waiting_, {});
    told_ = false;
    copyDue = groupsChanged_ && !stopAsked_;
  }
  if (copyDue)
    follower_.Wake();
  return batch;
}

FollowBatch FollowSession::TakeWatchingChart(std::optional<ChartColumns> chart) {
  FollowBatch batch;
  bool copyDue = false;
  {
    const MutexLock lock(mutex_);
    batch = std::exchange(waiting_, {});
    told_ = false;
    chart_ = std::move(chart);
    ++chartVersion_;
    copyDue = groupsChanged_ && !stopAsked_;
  }
  // What the batch counted for the chart before is not the chart's now.
  batch.chartOfGroups.reset();
  batch.chartTimesAdded.reset();
  if (copyDue)
    follower_.Wake();
  return batch;
}

void FollowSession::Recycle(ResultTable table) {
  if (table.MemoryBytes() <= kMostSpareBytes) {
    const MutexLock lock(mutex_);
    if (!spare_) {
      spare_ = std::move(table);
      return;
    }
  }
  DisposeOffThread(std::move(table));
}

void FollowSession::SetSort(std::optional<ShownSort> sort) {
  const MutexLock lock(mutex_);
  sort_ = sort;
}

std::vector<FollowedFile> FollowSession::Stop(bool finish) {
  if (!stoppedAt_) {
    {
      const MutexLock lock(mutex_);
      stopAsked_ = true;
      finishAsked_ = finish;
    }
    follower_.Wake();
    worker_.join();
    stoppedAt_ = follower_.Positions();
  }
  return *stoppedAt_;
}

}  // namespace skerrivel
