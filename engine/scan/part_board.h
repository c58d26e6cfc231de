// The parts of a text scanned at once on several threads: which thread scans which part, where
// each part's rows begin, and which part's rows take over from which. Internal to the pick-up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/keep_going.h"
#include "engine/core/thread_safety.h"

namespace skerrivel {

// How a text whose length is not known yet (decoded as it is read) goes on being cut past the
// last given begin, for as long as it goes on: each part a share of the text before it, from
// least up to most bytes. Small parts first, so that every thread soon has one; larger ones
// later, so that the parts, each with a table of its own, stay few however long the text.
struct PartGrowth {
  std::uint64_t least = 0;  // 0: the board does not grow
  std::uint64_t most = 0;
  std::uint64_t share = 1;  // a part is the text before it divided by this
  // How far the decoder must be past a part's begin before a thread claims the part; 0: at once,
  // before the decoder gets there.
  std::uint64_t lead = 0;
};

// A part is the text from its begin to the next part's begin. Its scan starts at its begin and
// keeps nothing before key 1's begin string first matches there (its meeting point); it then
// goes on, through later parts if need be, until it arrives at a later part's meeting point
// between values and joins it, or the text ends. A scan that arrives at a meeting point between
// values goes on exactly as the joined part's scan did, so the rows of part 0, of the part it
// joined, of the part that one joined, and so on, are the rows of one pass.
//
// A part nobody has started yet is taken over (absorbed) by the scan that reaches it. A scan that
// reaches a meeting point in the middle of a value gives up that part (abandons it, so that its
// thread stops early) and goes on; only scans that are certainly in the final chain may do so,
// since a scan that later turns out to be in the chain must never have been stopped.
//
// Every method may be called from any thread. One mutex guards all the bookkeeping: the scans
// call in about once per chunk read, far too seldom for the lock to cost anything.
class PartBoard {
 public:
  // begins: where each part begins, ascending; part 0 begins the text and is claimed by the
  // caller. With growth, parts past the last of begins are made when first claimed or reached.
  explicit PartBoard(std::vector<std::uint64_t> begins, PartGrowth growth = {});
  PartBoard(const PartBoard&) = delete;
  PartBoard& operator=(const PartBoard&) = delete;

  // How many parts there are; for a growing board, as many as the text may need until its end is
  // known (TextEndsAt).
  std::size_t size() const { return parts_count_.load(std::memory_order_relaxed); }
  bool Grows() const { return growth_.least != 0; }
  std::uint64_t Begin(std::size_t part) const;
  // Where the part's stretch ends: the next part's begin, or never for the last.
  std::uint64_t End(std::size_t part) const;
  // A growing board's text ends at end: no part begins there or after.
  void TextEndsAt(std::uint64_t end) EXCLUDES(mutex_);

  // The lowest part nobody scans or absorbed yet, now claimed for a scan; nullopt when none is
  // left.
  std::optional<std::size_t> ClaimNext() EXCLUDES(mutex_);
  // The lowest part nobody scans or absorbed yet, not claimed; nullopt when none is left.
  std::optional<std::size_t> NextUnclaimed() EXCLUDES(mutex_);
  // Claims the part when nobody scans or absorbed it yet.
  bool TryClaim(std::size_t part) EXCLUDES(mutex_);
  // Hands back a claimed part whose scan never started.
  void Release(std::size_t part) EXCLUDES(mutex_);

  // A claimed part's scan found where its rows begin (its meeting point), or that none begins in
  // its stretch (or it could not scan): nullopt. Only the first announcement counts.
  void AnnounceMeetingPoint(std::size_t part, std::optional<std::uint64_t> point) EXCLUDES(mutex_);

  // What a scan that reached the begin of a later part finds there.
  struct Reached {
    enum class Kind {
      kAbsorbed,      // nobody scans the part: its stretch is this scan's to go on through
      kNoRows,        // the part's scan found no rows of its own to join
      kMeetingPoint,  // the part's rows begin at meetingPoint
      kCancelled,     // keepGoing said no while waiting for the part's scan
    };
    Kind kind = Kind::kCancelled;
    std::uint64_t meetingPoint = 0;
  };
  // A scan reached next's begin: takes next over when nobody scans it, otherwise waits for its
  // announcement, asking keepGoing every progress interval.
  Reached Reach(std::size_t next, const KeepGoing& keepGoing) EXCLUDES(mutex_);

  // The scan of part arrived at next's meeting point, between values or not. True when next's
  // rows take over from there (they do unless next was abandoned meanwhile). Otherwise part's
  // scan goes on alone, and next is abandoned unless it may still be needed.
  bool Meet(std::size_t part, std::size_t next, bool betweenValues) EXCLUDES(mutex_);

  // Counts bytes the part's scan read. False when that scan should stop: it was abandoned, or
  // the run was cancelled.
  bool ReportScanned(std::size_t part, std::uint64_t bytes) EXCLUDES(mutex_);

  // The part's scan has ended; what it found is in the caller's keeping.
  void Finish(std::size_t part) EXCLUDES(mutex_);
  struct Finished {
    std::optional<std::size_t> joined;  // the part whose rows follow; nullopt: on to the end
    std::optional<std::uint64_t> meetingPoint;
  };
  // What the part's scan left, once it has finished.
  std::optional<Finished> IfFinished(std::size_t part) EXCLUDES(mutex_);
  // Waits until every claimed part has finished, asking keepGoing as Reach does; false when it
  // said no.
  bool WaitUntilAllFinished(const KeepGoing& keepGoing) EXCLUDES(mutex_);

  void Cancel() EXCLUDES(mutex_);
  bool Cancelled() EXCLUDES(mutex_);
  std::uint64_t BytesRead() EXCLUDES(mutex_);

 private:
  static constexpr std::chrono::milliseconds kProgressInterval{100};

  enum class Claim { kUnclaimed, kClaimed, kAbsorbed };
  struct Part {
    Claim claim = Claim::kUnclaimed;
    bool abandoned = false;
    bool announced = false;
    std::optional<std::uint64_t> meetingPoint;
    bool inChain = false;               // part 0, or joined by a part in the chain
    std::optional<std::size_t> joined;  // the part whose meeting point this scan stopped at
    bool finished = false;
  };

  bool AllClaimedFinished() const REQUIRES(mutex_);
  // The lowest part nobody scans or absorbed yet (a growing board's next made for it).
  std::optional<std::size_t> LowestUnclaimed() REQUIRES(mutex_);
  // The size of a grown part that begins at begin.
  std::uint64_t GrownSize(std::uint64_t begin) const;
  // A growing board's part, made unclaimed when it is not there yet.
  Part& PartAt(std::size_t part) REQUIRES(mutex_);
  // Waits for a change or one progress interval; after a quiet interval asks keepGoing with
  // the mutex released. False when it said no.
  bool WaitAWhile(const KeepGoing& keepGoing) REQUIRES(mutex_);

  const std::vector<std::uint64_t> begins_;
  const PartGrowth growth_;
  std::atomic<std::size_t> parts_count_;
  Mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Part> parts_ GUARDED_BY(mutex_);
  bool cancelled_ GUARDED_BY(mutex_) = false;
  std::uint64_t bytesRead_ GUARDED_BY(mutex_) = 0;
};

}  // namespace skerrivel
