// The parts of a text scanned at once on several threads: which thread scans which part, where
// each part's rows begin, and which part's rows take over from which. Internal to the pick-up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace skerrivel {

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
class PartBoard {
 public:
  // begins: where each part begins, ascending; part 0 begins the text.
  explicit PartBoard(std::vector<std::uint64_t> begins);
  PartBoard(const PartBoard&) = delete;
  PartBoard& operator=(const PartBoard&) = delete;

  std::size_t size() const { return parts_.size(); }
  std::uint64_t Begin(std::size_t part) const { return parts_[part]->begin; }
  // Where the part's stretch ends: the next part's begin, or never for the last.
  std::uint64_t End(std::size_t part) const;

  // The lowest part nobody scans or absorbed yet, now claimed for a scan; nullopt when none is
  // left.
  std::optional<std::size_t> ClaimNext();
  // Claims the part for a scan; false when it was already claimed or absorbed.
  bool Claim(std::size_t part);
  // Hands back a claimed part whose scan never started.
  void Release(std::size_t part);
  // Takes a part nobody scans from its begin over, for the scan that reached its begin; false
  // when a scan of its own was claimed first.
  bool Absorb(std::size_t part);

  // A claimed part's scan found where its rows begin, or that none begins in its stretch (or it
  // could not scan): nullopt.
  void AnnounceMeetingPoint(std::size_t part, std::optional<std::uint64_t> point);
  // Waits for a claimed part's announcement; asks keepWaiting every progress interval and gives
  // up (cancelled set, nullopt) when it says no.
  std::optional<std::uint64_t> MeetingPoint(std::size_t part,
                                            const std::function<bool()>& keepWaiting,
                                            bool& cancelled);

  // The scan of part arrived at next's meeting point between values. True when next's rows take
  // over from there; false when next was abandoned meanwhile.
  bool Join(std::size_t part, std::size_t next);
  // The scan of part arrived at next's meeting point inside a value: it goes on itself, and next
  // stops unless it may still be needed.
  void GiveUp(std::size_t part, std::size_t next);
  // Whether the part's scan should stop: it was abandoned, or the run was cancelled.
  bool ShouldStop(std::size_t part) const {
    return parts_[part]->abandoned.load(std::memory_order_relaxed) ||
           cancelled_.load(std::memory_order_relaxed);
  }

  // The part's scan has ended; what it found is in the caller's keeping.
  void Finish(std::size_t part);
  bool Finished(std::size_t part);
  // Once the part has finished: the part whose rows follow its rows, nullopt when its scan went on
  // to the end of the text; and where its rows begin.
  std::optional<std::size_t> JoinedPart(std::size_t part) const { return parts_[part]->joined; }
  std::optional<std::uint64_t> MeetingPointOf(std::size_t part) const {
    return parts_[part]->meetingPoint;
  }
  // Waits until every claimed part has finished, asking keepWaiting meanwhile as above; false
  // when it said no.
  bool WaitUntilAllFinished(const std::function<bool()>& keepWaiting);

  void Cancel() { cancelled_.store(true); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  void AddBytesRead(std::uint64_t bytes) { bytesRead_.fetch_add(bytes, std::memory_order_relaxed); }
  std::uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::chrono::milliseconds kProgressInterval{100};

  enum ClaimState : int { kUnclaimed, kClaimed, kAbsorbed };
  struct Part {
    std::uint64_t begin = 0;
    std::atomic<int> claim{kUnclaimed};
    std::atomic<bool> abandoned{false};
    // Guarded by mutex_:
    bool announced = false;
    std::optional<std::uint64_t> meetingPoint;
    bool inChain = false;               // part 0, or joined by a part in the chain
    std::optional<std::size_t> joined;  // the part whose meeting point this scan stopped at
    bool finished = false;
  };

  // Waits, holding lock, until done() holds; see MeetingPoint for keepWaiting.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                 const std::function<bool()>& keepWaiting);

  std::vector<std::unique_ptr<Part>> parts_;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint64_t> bytesRead_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace skerrivel
