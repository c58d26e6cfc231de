// The pick-up: one forward pass over the text in chunks; a large file is cut into parts scanned
// on several threads at once, whose rows are joined only where the passes provably agree.
#include "engine/scan/pick_up.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/address_space.h"
#include "engine/core/usable_cores.h"
#include "engine/input/text_windows.h"
#include "engine/scan/part_board.h"
#include "engine/scan/part_cuts.h"
#include "engine/scan/record_scanner.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"

namespace skerrivel {
namespace {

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
  std::uint64_t records = 0;  // key 1's begin string seen from the scan's start to where it ended
};

// One thread's scan from start (a part's begin or, for a rescan, a meeting point) through the
// stretches of the parts after `part`, window by window, in three steps: a mid-text scan first
// finds where its rows begin in the part's own stretch; then, where a later part begins, it tries
// to join that part's rows; and it scans on until it joins one (when mayJoin) or the text ends.
class PartScan {
 public:
  using Kind = ScanEnd::Kind;

  PartScan(PartBoard& board, std::size_t part, RecordScanner& scanner, bool mayJoin,
           const KeepGoing& keepGoing)
      : board_(board),
        part_(part),
        scanner_(scanner),
        mayJoin_(mayJoin),
        keepGoing_(keepGoing),
        rowsBeginKnown_(!scanner.BeforeFirstRecord()),
        next_(part + 1) {}

  ScanEnd Run(ByteSource& reader, std::uint64_t start) {
    ScanEnd end;
    try {
      TextWindows windows(reader, scanner_.Lookahead(), start);
      std::optional<Kind> ended;
      while (!ended)
        ended = ScanWindow(windows);
      end.kind = *ended;
      end.error = error_;
      end.firstByte = windows.firstByte();
      end.records = scanner_.RecordsSeen();
      if (end.kind == Kind::kTextEnd)
        end.textEnd = start + windows.bytesRead();
    } catch (const std::bad_alloc&) {
      end.kind = Kind::kFailed;
      end.error = OutOfMemory();
    }
    return end;
  }

 private:
  // The window being scanned; pos is where the scan stands in it.
  struct Window {
    const char* data;
    std::size_t available;
    std::size_t limit;
    std::uint64_t start;
    std::size_t pos = 0;
  };

  // Reads and scans one window; how the scan ended, or nullopt to go on with the next.
  std::optional<Kind> ScanWindow(TextWindows& windows) {
    if (windows.atEnd()) {
      scanner_.CompleteLastRecord();
      return Kind::kTextEnd;
    }
    error_ = windows.Next();
    if (error_)
      return Kind::kFailed;
    scanner_.SetWindowStart(windows.windowStart());
    Window window{windows.data(), windows.available(), windows.limit(), windows.windowStart()};
    if (!rowsBeginKnown_ && !FindWhereRowsBegin(window, windows.atEnd()))
      return Kind::kNoRows;
    if (rowsBeginKnown_ && mayJoin_) {
      if (const std::optional<Kind> joined = TryToJoin(window))
        return joined;
    }
    windows.Consumed(scanner_.Scan(window.data, window.pos, window.limit, window.available));
    const bool goOn = board_.ReportScanned(part_, windows.bytesRead() - counted_) && keepGoing_();
    counted_ = windows.bytesRead();
    return goOn ? std::nullopt : std::optional(Kind::kStopped);
  }

  // Scans the window up to the end of the part's own stretch, looking for where its rows begin,
  // and announces it. False when the stretch holds no row beginning: whatever rows it holds then
  // belong to the scan that reaches it.
  bool FindWhereRowsBegin(Window& window, bool textEnds) {
    const std::uint64_t stretchEnd = board_.End(part_);
    const std::size_t until = stretchEnd <= window.start
                                  ? 0
                                  : static_cast<std::size_t>(std::min<std::uint64_t>(
                                        window.limit, stretchEnd - window.start));
    window.pos = scanner_.Scan(window.data, 0, until, window.available);
    // Only positions before the stretch's end were looked at for it.
    if (const std::optional<std::uint64_t> rowsBegin = scanner_.FirstRecordStart()) {
      board_.AnnounceMeetingPoint(part_, rowsBegin);
      rowsBeginKnown_ = true;
    } else if (window.start + window.pos >= stretchEnd || textEnds) {
      board_.AnnounceMeetingPoint(part_, std::nullopt);
      return false;
    }
    return true;
  }

  // For each later part that begins in this window: where its rows begin, and whether this scan
  // arrives there exactly between values, so that they can take over from there. kJoined when
  // they do, kStopped when cancelled while waiting; nullopt to scan on.
  std::optional<Kind> TryToJoin(Window& window) {
    const std::uint64_t windowEnd = window.start + window.limit;
    for (; next_ < board_.size(); ++next_) {
      if (!target_) {
        if (board_.Begin(next_) >= windowEnd)
          break;
        const PartBoard::Reached reached = board_.Reach(next_, keepGoing_);
        if (reached.kind == PartBoard::Reached::Kind::kCancelled)
          return Kind::kStopped;
        if (reached.kind != PartBoard::Reached::Kind::kMeetingPoint)
          continue;  // no rows of its own to join: its stretch is scanned on here
        target_ = reached.meetingPoint;
      }
      if (*target_ >= windowEnd)
        break;
      // A scan already past the meeting point did not arrive there between values.
      bool betweenValues = false;
      if (*target_ >= window.start + window.pos) {
        const auto at = static_cast<std::size_t>(*target_ - window.start);
        window.pos = scanner_.Scan(window.data, window.pos, at, window.available);
        betweenValues = window.pos == at && scanner_.Idle() && scanner_.Key1MayBeginHere();
      }
      target_.reset();
      if (board_.Meet(part_, next_, betweenValues)) {
        scanner_.CompleteLastRecord();
        return Kind::kJoined;
      }
    }
    return std::nullopt;
  }

  PartBoard& board_;
  const std::size_t part_;
  RecordScanner& scanner_;
  const bool mayJoin_;
  const KeepGoing& keepGoing_;
  bool rowsBeginKnown_;
  std::size_t next_;                     // the next part whose rows this scan may join
  std::optional<std::uint64_t> target_;  // where next_'s rows begin, once known
  std::uint64_t counted_ = 0;            // bytes read already reported to the board
  FileError error_;                      // why reading failed
};

// Lets a table's long work ask keepGoing while the scope lasts.
class KeepGoingWhileScanning {
 public:
  KeepGoingWhileScanning(ResultTable& table, const KeepGoing& keepGoing) : filler_(table) {
    filler_.SetKeepGoing(&keepGoing);
  }
  ~KeepGoingWhileScanning() { filler_.SetKeepGoing(nullptr); }
  KeepGoingWhileScanning(const KeepGoingWhileScanning&) = delete;
  KeepGoingWhileScanning& operator=(const KeepGoingWhileScanning&) = delete;

 private:
  TableFiller filler_;
};

// One pick-up over parts of the text: the calling thread scans part 0 into the table, threads of
// its own scan later parts into tables of their own, and the tables of the parts whose rows join
// on are appended in order.
class PartedPickUp {
 public:
  // growth: a text decoded as it is read, cut as the decoder gets on (PartBoard).
  PartedPickUp(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
               const CodePage& codePage, ResultTable& table, std::vector<std::uint64_t> begins,
               PartGrowth growth, const ProgressKeepGoing& progress)
      : source_(source),
        rule_(rule),
        conditions_(conditions),
        codePage_(codePage),
        table_(table),
        filler_(table),
        progress_(progress),
        total_(source.SizeHint()),
        growth_(growth),
        board_(std::move(begins), growth) {}
  ~PartedPickUp() {
    board_.Cancel();  // the threads have ended unless the run was cut short
    for (std::thread& worker : workers_)
      worker.join();
  }
  PartedPickUp(const PartedPickUp&) = delete;
  PartedPickUp& operator=(const PartedPickUp&) = delete;

  PickUpOutcome Run(unsigned threads) {
    using Kind = ScanEnd::Kind;
    threads_ = threads;
    // Each thread's part and the next few may be decoded before the scan furthest behind moves
    // on; that one, waiting where a later part's rows begin, needs no more than that part (and
    // the largest parts come when many of them are done).
    const std::uint64_t decodedAhead =
        std::max((std::uint64_t{threads} + 2) * growth_.least, 2 * growth_.most);
    if (board_.Grows())
      source_.ShareDecodedText(decodedAhead, false);
    // Parts claimed once the decoder is ahead get their threads only then: a text the scan keeps
    // up with, or one that ends first, is scanned on this thread alone, none started for it.
    mayStartWorkers_ = board_.Grows() && growth_.lead > 0;
    if (!mayStartWorkers_)
      StartWorkers(threads);
    const KeepGoing keepGoing = [this] { return StartWorkersOnceAhead() && AskToGoOn(); };
    const KeepGoingWhileScanning asking(table_, keepGoing);
    // Part 0's table may keep its records too, to be merged with the other parts' on all threads
    // at the end; so does a stream's, read on this thread alone, so that at least its groups are
    // counted on all threads.
    filler_.KeepRecordsOnceGroupsAreMany(threads > 1);
    RecordScanner scanner(rule_, conditions_, codePage_, table_);
    const ScanEnd first = PartScan(board_, 0, scanner, true, keepGoing).Run(source_, 0);
    mayStartWorkers_ = false;
    // The text past here is read by the other parts' readers: this one must not hold it back.
    if (board_.Grows())
      source_.ShareDecodedText(decodedAhead, true);
    filler_.KeepRecordsOnceGroupsAreMany(false);
    if (first.kind == Kind::kTextEnd)
      board_.TextEndsAt(first.textEnd);
    board_.Finish(0);
    outcome_.textLoaded = first.firstByte.value_or(0) != 0;
    outcome_.recordsFound = first.records;
    switch (first.kind) {
      case Kind::kFailed:
        return Failed(first.error);
      case Kind::kStopped:
        return Cancelled();
      case Kind::kJoined:
        if (!TakeInJoinedParts(keepGoing))
          return outcome_.status == RunStatus::kCancelled ? Cancelled() : Failed(outcome_.error);
        break;
      default:
        // The text ended before any part's rows took over: the other scans were for nothing.
        outcome_.bytesRead = first.textEnd;
        break;
    }
    if (!AskToGoOn())
      return Cancelled();
    if ((filler_.KeepsRecords() || !held_.empty()) &&
        !filler_.AppendRecordsOfAll(std::exchange(held_, {}), threads_, keepGoing))
      return Cancelled();
    TableOrder(table_).ApplyMinimumGroupSize(conditions_.MinimumGroupSize());
    // A cancel noticed at any point is never answered with rows.
    if (board_.Cancelled())
      return Cancelled();
    return outcome_;
  }

 private:
  // Part 0's rows were joined on: lends a hand with the parts nobody has started, then appends
  // the rows of those joined on. Tables are appended as soon as they can be, so that few are held
  // at a time. False when cancelled or a rescan failed; outcome_ says which.
  bool TakeInJoinedParts(const KeepGoing& keepGoing) {
    chainNext_ = board_.IfFinished(0)->joined;
    while (!board_.Cancelled()) {
      const std::optional<std::size_t> part =
          ClaimPart(keepGoing, [&] { AppendFinishedParts(keepGoing); });
      if (!part)
        break;
      ScanPart(*part, keepGoing);
      AppendFinishedParts(keepGoing);
    }
    // The wait only fails once the run is cancelled.
    if (board_.WaitUntilAllFinished(keepGoing))
      AppendFinishedParts(keepGoing);
    if (board_.Cancelled()) {
      outcome_.status = RunStatus::kCancelled;
      return false;
    }
    // A part whose scan failed after its rows were joined on is scanned again here.
    return !chainNext_ || ScanRestFrom(*chainNext_, keepGoing);
  }

  void StartWorkers(unsigned threads) {
    // Parts claimed only once the decoder is ahead are claimed by the threads as they go.
    if (board_.Grows() && growth_.lead > 0) {
      for (unsigned started = 1; started < threads; ++started) {
        try {
          workers_.emplace_back([this] { WorkOn(std::nullopt); });
        } catch (const std::system_error&) {
          break;  // no more threads to be had: the others take the parts
        }
      }
      return;
    }
    // Each thread starts on a part claimed for it before any thread runs, so the first cuts are
    // always scanned from their begin and not absorbed by a scan that happens to reach them first.
    std::vector<std::size_t> firstParts;
    while (firstParts.size() + 1 < threads) {
      const std::optional<std::size_t> part = board_.ClaimNext();
      if (!part)
        break;
      firstParts.push_back(*part);
    }
    for (std::size_t started = 0; started < firstParts.size(); ++started) {
      const std::size_t part = firstParts[started];
      try {
        workers_.emplace_back([this, part] { WorkOn(part); });
      } catch (const std::system_error&) {
        // No more threads to be had: the others take the parts left.
        for (std::size_t left = started; left < firstParts.size(); ++left)
          board_.Release(firstParts[left]);
        break;
      }
    }
  }

  void WorkOn(std::optional<std::size_t> first) {
    const KeepGoing keepGoing = [this] { return !board_.Cancelled(); };
    if (first)
      ScanPart(*first, keepGoing);
    while (!board_.Cancelled()) {
      const std::optional<std::size_t> next = ClaimPart(keepGoing, {});
      if (!next)
        break;
      ScanPart(*next, keepGoing);
    }
  }

  // The next part to scan, claimed; nullopt when none is left or keepGoing said no. A text
  // decoded as it is read has its next part claimed only once the decoder is well past where it
  // begins (growth_.lead): a scan that keeps up with the decoder takes the part over itself, and
  // no thread, table or merge is spent on it. meanwhile is called between waits for the decoder.
  std::optional<std::size_t> ClaimPart(const KeepGoing& keepGoing,
                                       const std::function<void()>& meanwhile) {
    if (!board_.Grows() || growth_.lead == 0)
      return board_.ClaimNext();
    while (!board_.Cancelled()) {
      const std::optional<std::size_t> next = board_.NextUnclaimed();
      if (!next)
        return std::nullopt;
      const std::uint64_t begin = board_.Begin(*next);
      const std::uint64_t ahead = begin + growth_.lead;
      const DecodedSoFar decoded =
          source_.DecodedTo(ahead, kDecoderWait).value_or(DecodedSoFar{0, true});
      if (decoded.ended && decoded.bytes <= begin) {
        board_.TextEndsAt(decoded.bytes);
        continue;
      }
      if (decoded.ended || decoded.bytes > ahead) {
        if (board_.TryClaim(*next))
          return next;
        continue;
      }
      if (meanwhile)
        meanwhile();
      if (!GoesOn(keepGoing))
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Scans a claimed part from its begin into a table of its own.
  void ScanPart(std::size_t part, const KeepGoing& keepGoing) {
    PartResult& result = ResultOf(part);
    ScanEnd& end = result.end;
    try {
      std::unique_ptr<ByteSource> reader;
      if (TextReaches(board_.Begin(part), keepGoing, end))
        reader = source_.ReaderFrom(board_.Begin(part));
      if (reader) {
        ResultTable& table = result.table.emplace(table_.WithSameColumns());
        // Only ever appended to the table of part 0.
        TableFiller(table).KeepRecordsOnceGroupsAreMany();
        const KeepGoingWhileScanning asking(table, keepGoing);
        RecordScanner scanner(rule_, conditions_, codePage_, table, /*midText=*/true);
        end = PartScan(board_, part, scanner, true, keepGoing).Run(*reader, board_.Begin(part));
      }
    } catch (const std::bad_alloc&) {
      // The scan that reaches the part meets the shortage itself if it is real.
      end.kind = ScanEnd::Kind::kFailed;
      end.error = OutOfMemory();
    }
    if (end.kind == ScanEnd::Kind::kTextEnd)
      board_.TextEndsAt(end.textEnd);
    // Rows that can never be used need not wait for the end of the run.
    if (end.kind != ScanEnd::Kind::kTextEnd && end.kind != ScanEnd::Kind::kJoined)
      result.table.reset();
    board_.Finish(part);
  }

  // Waits until a text decoded as it is read gets to begin (any other text is there already):
  // true when it does. Otherwise end says why not: the text ends before (no part begins there),
  // or keepGoing said no. A reader made before would wait without asking keepGoing.
  bool TextReaches(std::uint64_t begin, const KeepGoing& keepGoing, ScanEnd& end) {
    for (;;) {
      const std::optional<DecodedSoFar> decoded = source_.DecodedTo(begin, kDecoderWait);
      if (!decoded || decoded->bytes > begin)
        return true;
      if (decoded->ended) {
        board_.TextEndsAt(decoded->bytes);
        end.kind = ScanEnd::Kind::kNoRows;
        return false;
      }
      if (!GoesOn(keepGoing)) {
        end.kind = ScanEnd::Kind::kStopped;
        return false;
      }
    }
  }

  // Appends, in order, the tables of the parts joined on next that have finished, and frees
  // them. Stops at a part still being scanned or one whose scan failed, and when cancelled.
  void AppendFinishedParts(const KeepGoing& keepGoing) {
    while (chainNext_ && !board_.Cancelled()) {
      const std::size_t part = *chainNext_;
      const std::optional<PartBoard::Finished> finished = board_.IfFinished(part);
      if (!finished)
        return;
      PartResult& result = ResultOf(part);
      const ScanEnd& end = result.end;
      if (end.kind != ScanEnd::Kind::kTextEnd && end.kind != ScanEnd::Kind::kJoined)
        return;
      if (!Append(std::move(*result.table), keepGoing))
        return;
      result.table.reset();
      outcome_.bytesRead = end.textEnd;
      outcome_.recordsFound += end.records;
      chainNext_ = end.kind == ScanEnd::Kind::kJoined ? finished->joined : std::nullopt;
    }
  }

  // Appends the rows of the next table of the chain, or holds it for the merge at the end once
  // some table of the chain kept records or its groups are many: those are merged all at once,
  // on every thread. One thread merging the groups of every part in turn was what the others
  // waited for at the end, the longer the more parts.
  bool Append(ResultTable&& table, const KeepGoing& keepGoing) {
    const bool manyGroups =
        threads_ > 1 && (filler_.GroupsAreMany() || TableFiller(table).GroupsAreMany());
    if (held_.empty() && !manyGroups && !filler_.KeepsRecords() &&
        !TableFiller(table).KeepsRecords())
      return filler_.AppendRecordsOf(std::move(table), keepGoing);
    held_.push_back(std::move(table));
    // Scans of a text decoded as it is read wait for the decoder much of the time: the tables
    // held so far are merged meanwhile, leaving little for the end.
    if (board_.Grows() && held_.size() >= threads_)
      return filler_.AppendRecordsOfAll(std::exchange(held_, {}), threads_, keepGoing);
    return true;
  }

  bool ScanRestFrom(std::size_t part, const KeepGoing& keepGoing) {
    // Every scan has finished by now.
    const std::uint64_t start = board_.IfFinished(part)->meetingPoint.value_or(board_.Begin(part));
    std::unique_ptr<ByteSource> reader = source_.ReaderFrom(start);
    if (!reader) {
      outcome_.error = ResultOf(part).end.error;
      return false;
    }
    ResultTable rest = table_.WithSameColumns();
    RecordScanner scanner(rule_, conditions_, codePage_, rest);
    const ScanEnd end = PartScan(board_, part, scanner, false, keepGoing).Run(*reader, start);
    if (end.kind != ScanEnd::Kind::kTextEnd) {
      outcome_.status =
          end.kind == ScanEnd::Kind::kStopped ? RunStatus::kCancelled : RunStatus::kFileError;
      outcome_.error = end.error;
      return false;
    }
    if (!Append(std::move(rest), keepGoing)) {
      outcome_.status = RunStatus::kCancelled;
      return false;
    }
    outcome_.bytesRead = end.textEnd;
    outcome_.recordsFound += end.records;
    return true;
  }

  // Starts the threads for parts of a text decoded as it is read once the decoder is past where
  // the first of them may be claimed. Asked on the calling thread while it scans part 0; true.
  bool StartWorkersOnceAhead() {
    if (!mayStartWorkers_)
      return true;
    const std::uint64_t ahead = board_.Begin(1) + growth_.lead;
    const std::optional<DecodedSoFar> decoded =
        source_.DecodedTo(ahead, std::chrono::milliseconds{0});
    if (decoded && decoded->bytes > ahead) {
      mayStartWorkers_ = false;
      StartWorkers(threads_);
    }
    return true;
  }

  bool AskToGoOn() {
    if (board_.Cancelled())
      return false;
    if (!progress_)
      return true;
    std::uint64_t done = source_.ProgressPosition().value_or(board_.BytesRead());
    if (total_)
      done = std::min(done, *total_);
    if (progress_(done, total_))
      return true;
    board_.Cancel();
    return false;
  }

  PickUpOutcome Failed(const FileError& error) {
    filler_.DeleteAllRows();
    outcome_.status = RunStatus::kFileError;
    outcome_.error = error;
    outcome_.textLoaded = false;
    return outcome_;
  }

  PickUpOutcome Cancelled() {
    filler_.DeleteAllRows();
    outcome_.status = RunStatus::kCancelled;
    return outcome_;
  }

  ByteSource& source_;
  const Rule& rule_;
  const SearchConditions& conditions_;
  const CodePage& codePage_;
  ResultTable& table_;
  TableFiller filler_;
  const ProgressKeepGoing& progress_;
  std::optional<std::uint64_t> total_;
  PickUpOutcome outcome_;
  // What a part's scan left: its rows and how it ended.
  struct PartResult {
    std::optional<ResultTable> table;
    ScanEnd end;
  };
  // The part's result, made when not there yet (a growing board's parts are made as they come).
  PartResult& ResultOf(std::size_t part) EXCLUDES(resultsMutex_) {
    const MutexLock lock(resultsMutex_);
    while (results_.size() <= part)
      results_.emplace_back();
    return results_[part];
  }

  // How long a wait for the decoder goes before keepGoing is asked again.
  static constexpr std::chrono::milliseconds kDecoderWait{20};

  const PartGrowth growth_;
  PartBoard board_;
  // Per part, each touched only by the thread scanning it until every scan has finished. Grown
  // under resultsMutex_; a part's result stays where it is once made (a deque's elements do).
  Mutex resultsMutex_;
  std::deque<PartResult> results_;
  std::optional<std::size_t> chainNext_;  // the next part whose table is to be appended
  // The tables of the chain held for the merge at the end, in order.
  std::vector<ResultTable> held_;
  unsigned threads_ = 1;
  // While part 0 is scanned, before the threads of parts claimed once the decoder is ahead.
  bool mayStartWorkers_ = false;
  std::vector<std::thread> workers_;
};

// A text decoded as it is read, in parts cut as growth says.
PickUpOutcome ScanDecoded(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, ResultTable& table, PartGrowth growth,
                          unsigned threads, const ProgressKeepGoing& progress) {
  // No more threads than the address space has room for, as for a file's parts.
  threads = threads > 1 ? std::min(threads, ThreadsWithinAddressSpace()) : 1u;
  const std::optional<DecodedSoFar> decoded = source.DecodedTo(0, std::chrono::milliseconds{0});
  // A text already decoded whole within one part, or one thread: one pass it is.
  const bool parted = decoded && threads > 1 && growth.least > 0 &&
                      !(decoded->ended && decoded->bytes <= growth.least);
  PartedPickUp run(source, rule, conditions, codePage, table, {0}, parted ? growth : PartGrowth{},
                   progress);
  return run.Run(threads);
}

}  // namespace

PickUpOutcome ScanRecords(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, ResultTable& table,
                          const ProgressKeepGoing& progress) {
  return ScanRecordsOnThreads(source, rule, conditions, codePage, table, UsableCores(), progress);
}

PickUpOutcome ScanRecordsOnThreads(ByteSource& source, const Rule& rule,
                                   const SearchConditions& conditions, const CodePage& codePage,
                                   ResultTable& table, unsigned threads,
                                   const ProgressKeepGoing& progress) {
  if (source.DecodedTo(0, std::chrono::milliseconds{0})) {
    const PartSizes sizes;
    return ScanDecoded(source, rule, conditions, codePage, table,
                       {sizes.decodedLeast, sizes.decodedMost, threads, sizes.decodedLeast / 2},
                       threads, progress);
  }
  std::vector<std::uint64_t> cuts;
  if (const std::optional<std::uint64_t> total = source.SizeHint())
    cuts = PartCuts(*total, threads);
  return ScanRecordsInParts(source, rule, conditions, codePage, table, std::move(cuts), threads,
                            progress);
}

PickUpOutcome ScanRecordsInParts(ByteSource& source, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, std::vector<std::uint64_t> cuts,
                                 unsigned threads, const ProgressKeepGoing& progress) {
  std::ranges::sort(cuts);
  // A stream cannot be read out of order: one pass it is.
  if (!cuts.empty() && !source.ReaderFrom(cuts.front()))
    cuts.clear();
  std::vector<std::uint64_t> begins{0};
  begins.insert(begins.end(), cuts.begin(), cuts.end());
  PartedPickUp run(source, rule, conditions, codePage, table, std::move(begins), {}, progress);
  // Never more threads than the address space has room for, however many were asked for (one
  // needs no asking: a small file among thousands is scanned on one).
  return run.Run(threads > 1 ? std::min(threads, ThreadsWithinAddressSpace()) : 1u);
}

PickUpOutcome ScanDecodedInParts(ByteSource& source, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, std::uint64_t partBytes, unsigned threads,
                                 const ProgressKeepGoing& progress, std::uint64_t lead) {
  return ScanDecoded(source, rule, conditions, codePage, table, {partBytes, partBytes, 1, lead},
                     threads, progress);
}

}  // namespace skerrivel
