// The pick-up: one forward pass over the text in chunks; a large file is cut into parts scanned
// on several threads at once, whose rows are joined only where the passes provably agree.
#include "engine/pick_up.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/part_board.h"
#include "engine/record_scanner.h"
#include "engine/text_windows.h"

namespace skerrivel {
namespace {

using scanning::RecordScanner;

// Below this, more parts save too little to be worth their threads, buffers and tables.
constexpr std::uint64_t kPartedMinimum = std::uint64_t{64} << 20;
// Parts shrink towards the end of the text (each a share of what is left), so that the threads
// run out of work at nearly the same time even when the machine slows one of them down, and they
// stay few (their tables each reserve address space for their rows).
constexpr std::uint64_t kSmallestPart = std::uint64_t{4} << 20;
constexpr std::size_t kMostParts = 48;

FileError OutOfMemory() {
  return FileError{FileErrorKind::kOutOfMemory, 0, {}};
}

// How one thread's scan ended.
struct ScanEnd {
  enum class Kind { kTextEnd, kJoined, kNoRows, kStopped, kFailed };
  Kind kind = Kind::kFailed;
  FileError error;
  std::uint64_t textEnd = 0;  // kTextEnd: where the text ended
  std::optional<char> firstByte;
};

// A scan from start (a part's begin or, for a rescan, a meeting point) through the stretches of
// the parts after `part` until it joins one of them (when mayJoin) or the text ends. A mid-text
// scanner first looks for where its rows begin in the part's own stretch and announces it.
ScanEnd ScanOnward(PartBoard& board, std::size_t part, std::uint64_t start, ByteSource& reader,
                   RecordScanner& scanner, bool mayJoin, const std::function<bool()>& keepGoing) {
  using Kind = ScanEnd::Kind;
  ScanEnd end;
  try {
    TextWindows windows(reader, scanner.Lookahead(), start);
    bool announced = !scanner.BeforeFirstRecord();
    std::size_t next = part + 1;
    // Where next's rows begin, once known (a plain pair: std::optional here trips GCC's
    // maybe-uninitialized warning).
    bool targetKnown = false;
    std::uint64_t target = 0;
    std::uint64_t counted = 0;
    while (!windows.atEnd()) {
      if (board.ShouldStop(part)) {
        end.kind = Kind::kStopped;
        return end;
      }
      if (!windows.Next(end.error)) {
        end.kind = Kind::kFailed;
        return end;
      }
      end.firstByte = windows.firstByte();
      const std::uint64_t windowStart = windows.windowStart();
      scanner.SetWindowStart(windowStart);
      const char* data = windows.data();
      const std::size_t available = windows.available();
      const std::size_t limit = windows.limit();
      std::size_t pos = 0;
      if (!announced) {
        const std::uint64_t stretchEnd = board.End(part);
        const std::size_t until = stretchEnd <= windowStart
                                      ? 0
                                      : static_cast<std::size_t>(std::min<std::uint64_t>(
                                            limit, stretchEnd - windowStart));
        pos = scanner.Scan(data, 0, until, available);
        // Only positions before the stretch's end were looked at for it.
        if (const std::optional<std::uint64_t> rowsBegin = scanner.FirstRecordStart()) {
          board.AnnounceMeetingPoint(part, rowsBegin);
          announced = true;
        } else if (windowStart + pos >= stretchEnd || windows.atEnd()) {
          // Whatever rows the stretch holds belong to the scan that reaches it.
          board.AnnounceMeetingPoint(part, std::nullopt);
          end.kind = Kind::kNoRows;
          return end;
        }
      }
      while (announced && mayJoin && next < board.size()) {
        if (!targetKnown) {
          if (board.Begin(next) >= windowStart + limit)
            break;
          // Nobody started next yet: its stretch is simply scanned on here.
          if (board.Absorb(next)) {
            ++next;
            continue;
          }
          bool cancelled = false;
          const std::optional<std::uint64_t> point = board.MeetingPoint(next, keepGoing, cancelled);
          if (cancelled) {
            end.kind = Kind::kStopped;
            return end;
          }
          if (!point) {
            ++next;
            continue;
          }
          targetKnown = true;
          target = *point;
        }
        if (target >= windowStart + limit)
          break;
        // next's rows are this scan's from its meeting point on only if this scan arrives
        // exactly there between values; otherwise it goes on alone.
        if (target >= windowStart + pos) {
          const auto at = static_cast<std::size_t>(target - windowStart);
          pos = scanner.Scan(data, pos, at, available);
          if (pos == at && scanner.Idle() && board.Join(part, next)) {
            scanner.CompleteLastRecord();
            end.kind = Kind::kJoined;
            return end;
          }
        }
        board.GiveUp(part, next);
        ++next;
        targetKnown = false;
      }
      windows.Consumed(scanner.Scan(data, pos, limit, available));
      board.AddBytesRead(windows.bytesRead() - counted);
      counted = windows.bytesRead();
      if (!keepGoing()) {
        end.kind = Kind::kStopped;
        return end;
      }
    }
    scanner.CompleteLastRecord();
    end.kind = Kind::kTextEnd;
    end.textEnd = start + windows.bytesRead();
  } catch (const std::bad_alloc&) {
    end.kind = Kind::kFailed;
    end.error = OutOfMemory();
  }
  return end;
}

// One pick-up over parts of the text: the calling thread scans part 0 into the table, threads of
// its own scan later parts into tables of their own, and the tables of the parts whose rows join
// on are appended in order.
class PartedPickUp {
 public:
  PartedPickUp(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
               const CodePage& codePage, ResultTable& table, std::vector<std::uint64_t> begins,
               const ProgressFn& progress)
      : source_(source),
        rule_(rule),
        conditions_(conditions),
        codePage_(codePage),
        table_(table),
        progress_(progress),
        total_(source.SizeHint()),
        board_(std::move(begins)),
        tables_(board_.size()),
        ends_(board_.size()) {}
  ~PartedPickUp() {
    board_.Cancel();  // the threads have ended unless the run was cut short
    for (std::thread& worker : workers_)
      worker.join();
  }
  PartedPickUp(const PartedPickUp&) = delete;
  PartedPickUp& operator=(const PartedPickUp&) = delete;

  PickUpOutcome Run(unsigned threads) {
    using Kind = ScanEnd::Kind;
    StartWorkers(threads);
    const std::function<bool()> keepGoing = [this] { return KeepGoing(); };
    RecordScanner scanner(rule_, conditions_, codePage_, table_);
    const ScanEnd first = ScanOnward(board_, 0, 0, source_, scanner, true, keepGoing);
    board_.Finish(0);
    outcome_.textLoaded = first.firstByte.value_or(0) != 0;
    switch (first.kind) {
      case Kind::kFailed:
        return Failed(first.error);
      case Kind::kStopped:
        return Cancelled();
      case Kind::kJoined:
        // A hand with the parts nobody has started, then the rows of those joined on. Tables
        // are appended as soon as they can be, so that few are held at a time.
        chainNext_ = board_.JoinedPart(0);
        while (!board_.Cancelled()) {
          const std::optional<std::size_t> part = board_.ClaimNext();
          if (!part)
            break;
          ScanPart(*part, keepGoing);
          AppendFinishedParts(keepGoing);
        }
        if (!board_.WaitUntilAllFinished(keepGoing) || board_.Cancelled())
          return Cancelled();
        AppendFinishedParts(keepGoing);
        if (board_.Cancelled())
          return Cancelled();
        // A part whose scan failed after its rows were joined on is scanned again here.
        if (chainNext_ && !ScanRestFrom(*chainNext_, keepGoing))
          return outcome_.status == PickUpStatus::kCancelled ? Cancelled() : Failed(outcome_.error);
        break;
      default:
        // The text ended before any part's rows took over: the other scans were for nothing.
        outcome_.bytesRead = first.textEnd;
        break;
    }
    if (!KeepGoing())
      return Cancelled();
    table_.ApplyMinimumGroupSize(conditions_.minGroup);
    // A cancel noticed at any point is never answered with rows.
    if (board_.Cancelled())
      return Cancelled();
    return outcome_;
  }

 private:
  void StartWorkers(unsigned threads) {
    // Each thread starts on a part claimed for it before any thread runs, so the first cuts are
    // always scanned from their begin and not absorbed by a scan that happens to reach them first.
    const std::size_t count = std::min<std::size_t>(threads, board_.size()) - 1;
    for (std::size_t part = 1; part <= count; ++part)
      board_.Claim(part);
    for (std::size_t part = 1; part <= count; ++part) {
      try {
        workers_.emplace_back([this, part] { WorkOn(part); });
      } catch (const std::system_error&) {
        // No more threads to be had: the others take the parts left.
        for (std::size_t left = part; left <= count; ++left)
          board_.Release(left);
        break;
      }
    }
  }

  void WorkOn(std::size_t part) {
    const std::function<bool()> keepGoing = [this] { return !board_.Cancelled(); };
    ScanPart(part, keepGoing);
    while (!board_.Cancelled()) {
      const std::optional<std::size_t> next = board_.ClaimNext();
      if (!next)
        break;
      ScanPart(*next, keepGoing);
    }
  }

  // Scans a claimed part from its begin into a table of its own.
  void ScanPart(std::size_t part, const std::function<bool()>& keepGoing) {
    ScanEnd& end = ends_[part];
    try {
      std::unique_ptr<ByteSource> reader = source_.ReaderFrom(board_.Begin(part));
      if (reader) {
        ResultTable& table = tables_[part].emplace(table_.WithSameColumns());
        RecordScanner scanner(rule_, conditions_, codePage_, table, /*midText=*/true);
        end = ScanOnward(board_, part, board_.Begin(part), *reader, scanner, true, keepGoing);
      }
    } catch (const std::bad_alloc&) {
      // The scan that reaches the part meets the shortage itself if it is real.
      end.kind = ScanEnd::Kind::kFailed;
      end.error = OutOfMemory();
    }
    // Rows that can never be used need not wait for the end of the run.
    if (end.kind != ScanEnd::Kind::kTextEnd && end.kind != ScanEnd::Kind::kJoined)
      tables_[part].reset();
    board_.Finish(part);
  }

  // Appends, in order, the tables of the parts joined on next that have finished, and frees
  // them. Stops at a part still being scanned or one whose scan failed, and when cancelled.
  void AppendFinishedParts(const std::function<bool()>& keepGoing) {
    while (chainNext_ && board_.Finished(*chainNext_) && !board_.Cancelled()) {
      const std::size_t part = *chainNext_;
      const ScanEnd& end = ends_[part];
      if (end.kind != ScanEnd::Kind::kTextEnd && end.kind != ScanEnd::Kind::kJoined)
        return;
      if (!table_.AppendRecordsOf(std::move(*tables_[part]), keepGoing))
        return;
      tables_[part].reset();
      outcome_.bytesRead = end.textEnd;
      chainNext_ = end.kind == ScanEnd::Kind::kJoined ? board_.JoinedPart(part) : std::nullopt;
    }
  }

  bool ScanRestFrom(std::size_t part, const std::function<bool()>& keepGoing) {
    const std::uint64_t start = board_.MeetingPointOf(part).value_or(board_.Begin(part));
    std::unique_ptr<ByteSource> reader = source_.ReaderFrom(start);
    if (!reader) {
      outcome_.error = ends_[part].error;
      return false;
    }
    ResultTable rest = table_.WithSameColumns();
    RecordScanner scanner(rule_, conditions_, codePage_, rest);
    const ScanEnd end = ScanOnward(board_, part, start, *reader, scanner, false, keepGoing);
    if (end.kind != ScanEnd::Kind::kTextEnd) {
      outcome_.status =
          end.kind == ScanEnd::Kind::kStopped ? PickUpStatus::kCancelled : PickUpStatus::kFileError;
      outcome_.error = end.error;
      return false;
    }
    if (!table_.AppendRecordsOf(std::move(rest), keepGoing)) {
      outcome_.status = PickUpStatus::kCancelled;
      return false;
    }
    outcome_.bytesRead = end.textEnd;
    return true;
  }

  bool KeepGoing() {
    if (board_.Cancelled())
      return false;
    if (!progress_)
      return true;
    std::uint64_t done = board_.BytesRead();
    if (total_)
      done = std::min(done, *total_);
    if (progress_(done, total_))
      return true;
    board_.Cancel();
    return false;
  }

  PickUpOutcome Failed(const FileError& error) {
    table_.DeleteAllRows();
    outcome_.status = PickUpStatus::kFileError;
    outcome_.error = error;
    outcome_.textLoaded = false;
    return outcome_;
  }

  PickUpOutcome Cancelled() {
    table_.DeleteAllRows();
    outcome_.status = PickUpStatus::kCancelled;
    return outcome_;
  }

  ByteSource& source_;
  const Rule& rule_;
  const SearchConditions& conditions_;
  const CodePage& codePage_;
  ResultTable& table_;
  const ProgressFn& progress_;
  std::optional<std::uint64_t> total_;
  PickUpOutcome outcome_;
  PartBoard board_;
  // Per part, each touched only by the thread scanning it until every scan has finished.
  std::vector<std::optional<ResultTable>> tables_;
  std::vector<ScanEnd> ends_;
  std::optional<std::size_t> chainNext_;  // the next part whose table is to be appended
  std::vector<std::thread> workers_;
};

}  // namespace

PickUpOutcome ScanRecords(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, ResultTable& table,
                          const ProgressFn& progress) {
  std::vector<std::uint64_t> cuts;
  const std::optional<std::uint64_t> total = source.SizeHint();
  const unsigned threads = std::thread::hardware_concurrency();
  if (total && *total >= kPartedMinimum && threads >= 2) {
    for (std::uint64_t begin = 0; cuts.size() + 1 < kMostParts;) {
      const std::uint64_t left = *total - begin;
      const std::uint64_t part = std::max<std::uint64_t>(left / (2 * threads), kSmallestPart);
      if (left < part + kSmallestPart)
        break;
      begin += part;
      cuts.push_back(begin);
    }
  }
  return ScanRecordsInParts(source, rule, conditions, codePage, table, std::move(cuts), threads,
                            progress);
}

PickUpOutcome ScanRecordsInParts(ByteSource& source, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, std::vector<std::uint64_t> cuts,
                                 unsigned threads, const ProgressFn& progress) {
  std::ranges::sort(cuts);
  // A stream cannot be read out of order: one pass it is.
  if (!cuts.empty() && !source.ReaderFrom(cuts.front()))
    cuts.clear();
  std::vector<std::uint64_t> begins{0};
  begins.insert(begins.end(), cuts.begin(), cuts.end());
  PartedPickUp run(source, rule, conditions, codePage, table, std::move(begins), progress);
  return run.Run(std::max(threads, 1u));
}

}  // namespace skerrivel
