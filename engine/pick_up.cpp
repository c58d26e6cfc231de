// The pick-up: one forward pass over the text in chunks; a large file is scanned in two parts at
// once, whose rows are joined only where the two passes provably agree.
#include "engine/pick_up.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/record_scanner.h"
#include "engine/text_windows.h"

namespace skerrivel {
namespace {

using scanning::RecordScanner;

// Below this a second part saves too little to be worth its thread, buffers and second table.
constexpr std::uint64_t kTwoPartMinimum = std::uint64_t{64} << 20;
constexpr std::chrono::milliseconds kProgressInterval{100};

// The text from a split point on, scanned on a thread of its own into a table of its own. Its
// scanner keeps nothing before key 1's begin string first matches (at the meeting point): from
// there on, a scan that arrives at that point between values goes exactly the same way, so the
// first part may stop there and take this part's rows.
class SecondPart {
 public:
  enum class End { kDone, kFailed, kCancelled };

  SecondPart(std::unique_ptr<ByteSource> source, std::uint64_t splitAt, const Rule& rule,
             const SearchConditions& conditions, const CodePage& codePage,
             const ResultTable& columns)
      : source_(std::move(source)),
        splitAt_(splitAt),
        table_(columns.WithSameColumns()),
        scanner_(rule, conditions, codePage, table_, /*midText=*/true) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SecondPart() {
    stop_.store(true);
    thread_.join();
  }
  SecondPart(const SecondPart&) = delete;
  SecondPart& operator=(const SecondPart&) = delete;

  // The text offset where this part's rows begin, once known; nullopt when the part has no row
  // start, failed, or the progress callback cancelled while waiting (cancelled then set).
  std::optional<std::uint64_t> MeetingPoint(const std::function<bool()>& keepWaiting,
                                            bool& cancelled) {
    std::unique_lock lock(mutex_);
    cancelled = !WaitUntil(lock, meetingKnown_, keepWaiting);
    return cancelled ? std::nullopt : meetingPoint_;
  }

  // Waits until the part has scanned to the end of the text.
  End WaitForEnd(const std::function<bool()>& keepWaiting) {
    std::unique_lock lock(mutex_);
    if (!WaitUntil(lock, finished_, keepWaiting))
      return End::kCancelled;
    return failed_ ? End::kFailed : End::kDone;
  }

  std::uint64_t bytesRead() const { return bytesRead_.load(); }
  // Where the text ended for this part; valid once WaitForEnd gave kDone.
  std::uint64_t textEnd() const { return splitAt_ + bytesRead_.load(); }
  ResultTable& table() { return table_; }

 private:
  void Run() {
    bool failed = false;
    try {
      TextWindows windows(*source_, scanner_.Lookahead(), splitAt_);
      while (!windows.atEnd()) {
        FileError error;
        if (stop_.load() || !windows.Next(error)) {
          failed = true;
          break;
        }
        scanner_.SetWindowStart(windows.windowStart());
        windows.Consumed(scanner_.Scan(windows.data(), 0, windows.limit(), windows.available()));
        bytesRead_.store(windows.bytesRead());
        if (scanner_.FirstRecordStart())
          Announce(scanner_.FirstRecordStart());
      }
      if (!failed)
        scanner_.CompleteLastRecord();
    } catch (const std::bad_alloc&) {
      // The first part goes on alone and meets the shortage itself if it is real.
      failed = true;
    }
    Announce(failed ? std::nullopt : scanner_.FirstRecordStart());
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
      failed_ = failed;
    }
    changed_.notify_all();
  }

  // Waits, holding lock, until flag is set; asks keepWaiting (unlocked) every progress interval
  // meanwhile and gives up, returning false, when it says no.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, const bool& flag,
                 const std::function<bool()>& keepWaiting) {
    while (!flag) {
      if (changed_.wait_for(lock, kProgressInterval) == std::cv_status::timeout) {
        lock.unlock();
        const bool keep = keepWaiting();
        lock.lock();
        if (!keep)
          return false;
      }
    }
    return true;
  }

  void Announce(std::optional<std::uint64_t> point) {
    {
      const std::lock_guard lock(mutex_);
      if (meetingKnown_)
        return;
      meetingKnown_ = true;
      meetingPoint_ = point;
    }
    changed_.notify_all();
  }

  std::unique_ptr<ByteSource> source_;
  std::uint64_t splitAt_;
  ResultTable table_;
  RecordScanner scanner_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytesRead_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool meetingKnown_ = false;
  std::optional<std::uint64_t> meetingPoint_;
  bool finished_ = false;
  bool failed_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

std::unique_ptr<SecondPart> StartSecondPart(ByteSource& source, std::uint64_t splitAt,
                                            const Rule& rule, const SearchConditions& conditions,
                                            const CodePage& codePage, const ResultTable& table) {
  std::unique_ptr<ByteSource> reader = source.ReaderFrom(splitAt);
  if (!reader)
    return nullptr;
  try {
    return std::make_unique<SecondPart>(std::move(reader), splitAt, rule, conditions, codePage,
                                        table);
  } catch (const std::system_error&) {
    return nullptr;  // no thread to be had: one part it is
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PickUpOutcome ScanFrom(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                       const CodePage& codePage, ResultTable& table, const ProgressFn& progress,
                       std::optional<std::uint64_t> splitAt) {
  PickUpOutcome outcome;
  const std::optional<std::uint64_t> total = source.SizeHint();
  RecordScanner scanner(rule, conditions, codePage, table);
  std::optional<TextWindows> windows;
  try {
    windows.emplace(source, scanner.Lookahead(), 0);
  } catch (const std::bad_alloc&) {
    outcome.status = PickUpStatus::kFileError;
    outcome.error = FileError{FileErrorKind::kOutOfMemory, 0, {}};
    return outcome;
  }
  std::unique_ptr<SecondPart> second;
  if (splitAt)
    second = StartSecondPart(source, *splitAt, rule, conditions, codePage, table);
  const auto keepGoing = [&] {
    if (!progress)
      return true;
    std::uint64_t done = windows->bytesRead() + (second ? second->bytesRead() : 0);
    if (total)
      done = std::min(done, *total);
    return progress(done, total);
  };
  const auto cancel = [&] {
    second.reset();
    table.DeleteAllRows();
    outcome.status = PickUpStatus::kCancelled;
    return outcome;
  };
  std::optional<std::uint64_t> meetingPoint;
  bool joined = false;
  while (!windows->atEnd() && !joined) {
    if (!windows->Next(outcome.error)) {
      second.reset();
      table.DeleteAllRows();
      outcome.status = PickUpStatus::kFileError;
      outcome.textLoaded = false;
      return outcome;
    }
    outcome.textLoaded = windows->firstByte().value_or(0) != 0;
    const std::uint64_t windowStart = windows->windowStart();
    scanner.SetWindowStart(windowStart);
    const char* data = windows->data();
    const std::size_t available = windows->available();
    const std::size_t limit = windows->limit();
    std::size_t stop = 0;
    if (second && !meetingPoint && windowStart + limit > *splitAt) {
      bool cancelled = false;
      meetingPoint = second->MeetingPoint(keepGoing, cancelled);
      if (cancelled)
        return cancel();
      if (!meetingPoint)
        second.reset();
    }
    if (second && meetingPoint && *meetingPoint < windowStart + limit) {
      // The second part's rows are this scan's rows from the meeting point on only if this scan
      // arrives exactly there between values; otherwise it goes on alone.
      if (*meetingPoint >= windowStart) {
        const auto at = static_cast<std::size_t>(*meetingPoint - windowStart);
        stop = scanner.Scan(data, 0, at, available);
        if (stop == at && scanner.Idle()) {
          switch (second->WaitForEnd(keepGoing)) {
            case SecondPart::End::kDone:
              joined = true;
              break;
            case SecondPart::End::kCancelled:
              return cancel();
            case SecondPart::End::kFailed:
              break;
          }
        }
      }
      if (!joined)
        second.reset();
    }
    if (joined)
      break;
    windows->Consumed(scanner.Scan(data, stop, limit, available));
    if (!keepGoing())
      return cancel();
  }
  scanner.CompleteLastRecord();
  outcome.bytesRead = windows->bytesRead();
  if (joined) {
    outcome.bytesRead = second->textEnd();
    table.AppendRecordsOf(std::move(second->table()));
    second.reset();
  }
  table.ApplyMinimumGroupSize(conditions.minGroup);
  return outcome;
}

}  // namespace

PickUpOutcome ScanRecords(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, ResultTable& table,
                          const ProgressFn& progress) {
  std::optional<std::uint64_t> splitAt;
  const std::optional<std::uint64_t> total = source.SizeHint();
  if (total && *total >= kTwoPartMinimum && std::thread::hardware_concurrency() >= 2)
    splitAt = *total / 2;
  return ScanFrom(source, rule, conditions, codePage, table, progress, splitAt);
}

PickUpOutcome ScanRecordsSplitAt(ByteSource& source, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, std::uint64_t splitAt,
                                 const ProgressFn& progress) {
  return ScanFrom(source, rule, conditions, codePage, table, progress, splitAt);
}

}  // namespace skerrivel
