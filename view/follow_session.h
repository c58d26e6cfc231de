// Following the window's files on a thread of its own: the follower stepped whenever they change,
// and what it finds handed to the window's thread in batches.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/thread_safety.h"
#include "engine/scan/follower.h"
#include "engine/table/result_table.h"
#include "engine/tally/chart_counts.h"
#include "engine/tally/largest_groups.h"
#include "view/result_model.h"

namespace skerrivel {

// What arrived since the window last took it.
struct FollowBatch {
  // Not grouping: the new rows, in the order their records came. Grouping: every group as it
  // stands now, cut to the minimum group size and sorted as sortedBy says. nullopt: nothing new.
  std::optional<ResultTable> rows;
  std::optional<ShownSort> sortedBy;
  // Grouping: the records counted, together: those of the groups rows leaves out for the minimum
  // group size too.
  std::uint64_t recordsCounted = 0;
  // Grouping: the largest count in rows, for the bars.
  std::uint64_t largestCount = 0;
  // While the chart is watched (TakeWatchingChart): grouping, the chart's counts of the groups in
  // rows; row by row, the times of the new rows, to be added to those the chart has.
  std::optional<ChartCounts> chartOfGroups;
  std::optional<TimeTally> chartTimesAdded;
  std::vector<FollowEvent> events;
  // When text last arrived, if any did.
  std::optional<std::chrono::system_clock::time_point> textArrived;
};

// Created and used on the user-interface thread; the follower runs on a thread of its own, which
// only ever touches tables of its own. batchReady is called on that thread when a batch starts
// to wait (once until it is taken), at most once every kBatchGap: what arrives meanwhile is read
// as it comes and joins the next batch, so that a fast writer does not wake the window often.
class FollowSession {
 public:
  static constexpr std::chrono::milliseconds kBatchGap{250};

  struct Setup {
    std::vector<FollowedFile> files;
    Rule rule;
    SearchConditions conditions;
    CodePage codePage;
    std::optional<ShownSort> sort;
    // The chart's columns, when the chart is watched from the start.
    std::optional<ChartColumns> chart;
  };
  // shown: the table the window shows now, whose rows the files' text up to files' positions
  // gave; grouping, its groups are copied and counted on from.
  FollowSession(Setup setup, const ResultTable& shown, std::function<void()> batchReady);
  // Stop(false) unless stopped.
  ~FollowSession();
  FollowSession(const FollowSession&) = delete;
  FollowSession& operator=(const FollowSession&) = delete;

  // What waits; afterwards nothing waits until more arrives.
  FollowBatch Take();
  // Take, and in the same step the chart watched from now on in these columns (none: no longer):
  // every batch after the one taken counts for it, none before.
  FollowBatch TakeWatchingChart(std::optional<ChartColumns> chart);
  // The order the groups come in from now on (grouping); rows are placed by the window itself.
  void SetSort(std::optional<ShownSort> sort);
  // A batch's table the window is done with (the groups it no longer shows, or the rows it has
  // copied, emptied): the next batch is made in its memory instead of fresh memory, unless it is
  // big. Memory mapped, cleared by the system and freed again for every batch was a large part of
  // following's cost: of the window's thread's work when grouping, of the following thread's row
  // by row.
  void Recycle(ResultTable table);
  // Ends the thread. finish: the rest of each file is read and the records open at the ends
  // completed first, into a last batch that then waits to be taken. Returns how far each file was
  // read, to go on from there.
  std::vector<FollowedFile> Stop(bool finish);

 private:
  void Run();
  // Hands on what a step found; tells the window once the batch is due (at once when finishing).
  void Publish(const FollowStep& step, bool finishing);
  // Something waits to be handed over that the window was not told of yet.
  bool HeldBack() REQUIRES(mutex_);
  // The chart's counts of a batch's groups, or the times of its new rows, in these columns.
  std::optional<ChartCounts> ChartOfGroups(const ResultTable& groups,
                                           const std::optional<ChartColumns>& chart) const;
  std::optional<TimeTally> ChartTimesOf(const ResultTable& rows,
                                        const std::optional<ChartColumns>& chart) const;

  const Setup setup_;
  const bool grouping_;
  // Where the follower puts rows and counts: worker only, once it has started.
  ResultTable found_;
  Follower follower_;
  const std::function<void()> batchReady_;

  Mutex mutex_;
  FollowBatch waiting_ GUARDED_BY(mutex_);
  std::optional<ShownSort> sort_ GUARDED_BY(mutex_);
  std::optional<ChartColumns> chart_ GUARDED_BY(mutex_);
  std::uint64_t chartVersion_ GUARDED_BY(mutex_) = 0;  // one more at each TakeWatchingChart
  // The groups changed since the last copy (grouping): a copy is made when the last was taken.
  bool groupsChanged_ GUARDED_BY(mutex_) = false;
  std::optional<ResultTable> spare_ GUARDED_BY(mutex_);  // given back by Recycle
  bool told_ GUARDED_BY(mutex_) = false;                 // batchReady called since the last Take
  bool stopAsked_ GUARDED_BY(mutex_) = false;
  bool finishAsked_ GUARDED_BY(mutex_) = false;
  // The earliest time the next batch may be told of: a batch gap after the last.
  std::chrono::steady_clock::time_point nextBatchDue_ GUARDED_BY(mutex_);

  std::thread worker_;
  std::optional<std::vector<FollowedFile>> stoppedAt_;
};

}  // namespace skerrivel
