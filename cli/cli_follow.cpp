// Following the FILEs: the engine's follower stepped at each change of the files, its rows
// written out and dropped at most every kRowsPace, or its groups copied into a snapshot written
// every interval.
#include "cli/cli_follow.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "cli/cli_report.h"
#include "engine/scan/follower.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"
#include "engine/table/table_reuse.h"
#include "os/file_io.h"

namespace skerrivel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// While text keeps coming, rows are written at most this often: a fast writer's rows written a
// write at a time cost far more per row than in fewer, larger writes. Reading is never paced: a
// file copied and truncated in place keeps only until then what was written to it.
constexpr std::chrono::milliseconds kRowsPace{100};

// Set by SIGINT or SIGTERM; the follower being waited on is woken. A second signal stops its
// reading at once (stoppedNowSignal: that signal), the backlog left unread.
// Lock-free atomics: safe in a signal handler, and read by the thread that follows.
std::atomic<bool> stopAsked = false;
std::atomic<int> stoppedNowSignal = 0;
std::atomic<const Follower*> followerToWake = nullptr;
// Handlers between their look at followerToWake and their end: the follower is not destroyed
// while one may still be waking it (the signal may come on another thread than the following).
std::atomic<int> handlersWaking = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
static_assert(std::atomic<const Follower*>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "counted in a signal handler");

extern "C" void OnStopSignal(int signal) {
  const bool again = stopAsked.exchange(true);
  if (again)
    stoppedNowSignal = signal;
  ++handlersWaking;
  if (const Follower* follower = followerToWake.load()) {
    // write(2) on an eventfd and an atomic store: safe here
    if (again)
      follower->StopAtOnce();
    else
      follower->Wake();
  }
  --handlersWaking;
}

// SIGINT and SIGTERM end the following instead of the process while this lives.
class StopSignals {
 public:
  explicit StopSignals(const Follower& follower) {
    stopAsked = false;
    stoppedNowSignal = 0;
    followerToWake = &follower;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // Writes under way carry on; the wait is woken through the follower.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    // A handler that counted itself after this store sees no follower; one counted before is
    // waited for. Both are sequentially consistent, so one of the two always holds.
    followerToWake = nullptr;
    while (handlersWaking.load() != 0)
      std::this_thread::yield();
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool asked() const { return stopAsked; }
  // The signal that stopped reading at once, or 0.
  int stoppedNowBy() const { return stoppedNowSignal; }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

std::string EventMessage(const FollowEvent& event, const Messages& m) {
  const std::string& path = event.path;
  switch (event.kind) {
    case FollowEventKind::kReplaced:
      return m.Pick(path + ": replaced; reading the new file from its start",
                    path + " が置き換えられました。新しいファイルを先頭から読みます");
    case FollowEventKind::kTruncated:
      return m.Pick(path + ": truncated; reading it again from its start",
                    path + " が切り詰められました。先頭から読み直します");
    case FollowEventKind::kVanished:
      return m.Pick(path + ": not there; waiting for it to appear",
                    path + " がありません。現れるのを待ちます");
    case FollowEventKind::kNotFollowed: {
      // A compressed file is written whole, never appended to; a UTF-16 one is not read as it
      // grows.
      const std::string what = event.compressed ? "compressed" : "UTF-16";
      const std::string kind = event.compressed ? "圧縮ファイル" : "UTF-16";
      if (event.readWhole)
        return m.Pick(path + ": " + what + "; read whole once, not followed",
                      path + " は" + kind + "のため、一度だけ全体を読み、追跡しません");
      return m.Pick(path + ": " + what + "; not read again, not followed",
                    path + " は" + kind + "のため、読み直さず追跡しません");
    }
    case FollowEventKind::kLeftUnread:
      return m.Pick(path + ": stopped at once; the rest of it was not read",
                    path + " の残りは読まずに止めました");
    case FollowEventKind::kFailed:
      return m.FileFailure(event.error);
  }
  return path;
}

// The rows of an ungrouped run, written as they come and then dropped from the table.
class RowStream {
 public:
  RowStream(const FollowRun& run, const Streams& streams, const Messages& m)
      : run_(run), streams_(streams), m_(m) {}

  // Writes the table's rows and empties it; the exit status to end with, or kExitOk to go on.
  int WriteNewRows() {
    ResultTable& table = run_.table;
    if (table.RowCount() == 0 && leadWritten_)
      return kExitOk;
    CsvOptions csv = run_.csv;
    csv.firstNumber = rowsWritten_ + 1;
    const auto shaped = ReportShape(table, csv, run_.request.output);
    if (!shaped) {
      const UnwritableValue& unwritable = shaped.reason();
      const std::uint64_t row = unwritable.row == 0 ? 0 : unwritable.row + rowsWritten_;
      *streams_.err << kProgramName << ": "
                    << m_.Unwritable(row, unwritable.utf8, unwritable.encoding) << "\n";
      return kExitFileError;
    }
    const std::optional<ReportLines>& shape = *shaped;
    // Kept from step to step: fresh pages for every step's text cost more than its writing.
    std::string& out = out_;
    out.clear();
    if (!leadWritten_ && shape)
      out = shape->lead;
    leadWritten_ = true;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
      if (shape)
        shape->appendLine(out, row);
      else
        AppendCsvLine(out, table, row, csv);
    }
    rowsWritten_ += table.RowCount();
    TableReuse(table).DeleteAllRowsKeepingMemory();
    const int error = os::WriteAll(streams_.out, out);
    if (error == EPIPE)
      return kExitBrokenPipe;
    if (error != 0) {
      *streams_.err << kProgramName << ": "
                    << m_.FileFailure(FileErrorFromErrno(error, m_.StandardOutputName(), true))
                    << "\n";
      return kExitFileError;
    }
    return kExitOk;
  }

 private:
  const FollowRun& run_;
  const Streams& streams_;
  const Messages& m_;
  std::uint64_t rowsWritten_ = 0;
  bool leadWritten_ = false;
  std::string out_;
};

// The grouped report as it stands: the groups copied, cut to the minimum size, sorted, written.
int WriteSnapshot(const FollowRun& run) {
  ResultTable snapshot = TableFiller::CopyOfGroups(run.table);
  TableOrder(snapshot).ApplyMinimumGroupSize(run.conditions.MinimumGroupSize());
  if (run.request.sort)
    SortTable(snapshot, *run.request.sort);
  return run.writeReport(snapshot);
}

}  // namespace

Refusal FollowRefusal(const Request& request, bool grouping, const Messages& m) {
  if (grouping && !request.outputPath)
    return m.Refuse("--follow with --group rewrites the report in -o PATH",
                    "--follow と --group では -o PATH にレポートを書き直します");
  if (!grouping && request.outputPath)
    return m.Refuse("--follow without --group writes rows to standard output, not to -o",
                    "--follow で --group がないときは行を標準出力に書きます (-o は使えません)");
  if (!grouping && request.sort)
    return m.Refuse("--follow without --group writes rows as they come: --sort needs --group",
                    "--follow で --group がないときは届いた順に書きます (--sort には --group が"
                    "必要です)");
  return {};
}

int Follow(const FollowRun& run, const Streams& streams, const Messages& m) {
  std::vector<FollowedFile> files;
  for (const std::string& path : run.request.inputPaths)
    files.push_back({path, 0});
  Follower follower(std::move(files), run.rule, run.conditions, run.codePage, run.table);
  const StopSignals stop(follower);
  const bool grouping = run.table.columns().grouping();
  const std::chrono::milliseconds interval = run.request.interval.value_or(kDefaultFollowInterval);
  RowStream rows(run, streams, m);
  // The first snapshot as soon as what is there has been read; later ones only after a change.
  bool changed = true;
  Clock::time_point nextSnapshot = Clock::now();
  int status = kExitOk;
  // A file that could not be followed for a while (its failure said as it came) ends the run
  // with the file-error status, whatever came after: a script must be able to tell.
  bool someNotFollowed = false;
  // Rows held back until kRowsPace after the last write of them.
  Clock::time_point nextRows = Clock::now();
  for (bool finished = false; !finished;) {
    finished = stop.asked();
    const FollowStep step = finished ? follower.Finish() : follower.Step();
    for (const FollowEvent& event : step.events) {
      *streams.err << kProgramName << ": " << EventMessage(event, m) << "\n";
      someNotFollowed = someNotFollowed || event.kind == FollowEventKind::kFailed;
    }
    if (!step.events.empty())
      streams.err->flush();
    Clock::time_point due = Clock::time_point::max();
    if (!grouping) {
      if (finished || Clock::now() >= nextRows) {
        const bool any = run.table.RowCount() > 0;
        if (const int written = rows.WriteNewRows(); written != kExitOk)
          return written;
        if (any)
          nextRows = Clock::now() + kRowsPace;
      }
      if (run.table.RowCount() > 0)
        due = nextRows;
      if (step.morePending && !finished)
        continue;
    } else {
      if (step.morePending && !finished)
        continue;
      // The end completes the records still open: the last report holds them.
      changed = changed || step.bytesRead > 0 || finished;
      if (changed && (finished || Clock::now() >= nextSnapshot)) {
        status = WriteSnapshot(run);
        changed = false;
        nextSnapshot = Clock::now() + interval;
      }
      if (changed)
        due = nextSnapshot;
    }
    if (!finished) {
      // Each change is read as it comes; what is held back is handed on when due.
      const auto wait = due == Clock::time_point::max()
                            ? std::chrono::milliseconds(std::chrono::hours(1))
                            : std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      follower.Wait(std::max(wait, std::chrono::milliseconds(0)));
    }
  }
  // A snapshot that could not be written is said at once; the status says whether the last one
  // was.
  if (const int signal = stop.stoppedNowBy(); signal != 0 && status == kExitOk)
    return 128 + signal;  // as a shell shows a run the signal ended
  if (status == kExitOk && someNotFollowed)
    return kExitFileError;
  return status;
}

}  // namespace skerrivel::cli
