// The pick-up over several inputs: each input scanned as one text of its own, several at once,
// their rows appended in input order.
#include "engine/scan/pick_up_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/core/address_space.h"
#include "engine/core/thread_safety.h"
#include "engine/core/usable_cores.h"
#include "engine/table/table_filler.h"
#include "engine/table/table_order.h"
#include "os/file_system.h"

namespace skerrivel {
namespace {

// How long a wait goes before the caller's progress is asked again.
constexpr std::chrono::milliseconds kProgressInterval{100};

// Reads through to another source, keeping a copy of the first bytes it hands out.
class FirstBytesKeeper : public ByteSource {
 public:
  FirstBytesKeeper(ByteSource& source, std::string& kept) : source_(source), kept_(kept) {}

  ReadOutcome Read(char* buffer, std::size_t size) override {
    ReadOutcome read = source_.Read(buffer, size);
    Keep(buffer, read.bytes);
    return read;
  }
  std::optional<LentBytes> Lend(std::size_t room) override {
    std::optional<LentBytes> lent = source_.Lend(room);
    if (lent)
      Keep(lent->data, lent->bytes);
    return lent;
  }
  std::optional<std::uint64_t> SizeHint() const override { return source_.SizeHint(); }
  // A compressed input's size counts compressed bytes: so must its progress.
  std::optional<std::uint64_t> ProgressPosition() const override {
    return source_.ProgressPosition();
  }
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override {
    return source_.ReaderFrom(offset);
  }
  FileError Damage() const override { return source_.Damage(); }
  std::optional<DecodedSoFar> DecodedTo(std::uint64_t offset,
                                        std::chrono::milliseconds wait) const override {
    return source_.DecodedTo(offset, wait);
  }
  void ShareDecodedText(std::uint64_t aheadBytes, bool ownReadsEnded) override {
    source_.ShareDecodedText(aheadBytes, ownReadsEnded);
  }

 private:
  void Keep(const char* bytes, std::size_t size) {
    if (size > 0 && kept_.size() < kFirstBytesKept)
      kept_.append(bytes, std::min(size, kFirstBytesKept - kept_.size()));
  }

  ByteSource& source_;
  std::string& kept_;
};

// The size an input will count for in the progress, known before it is opened; nullopt for a
// stream (or what cannot be looked at yet: opening it will tell why).
std::optional<std::uint64_t> ExpectedSize(const PickUpInput& input) {
  if (input.source)
    return input.source->SizeHint();
  struct stat info {};
  if (os::StatusOf(input.path.c_str(), info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// One run over the inputs. The calling thread and threads of its own each claim the next input,
// scan it into a table of its own and hand it in; the calling thread appends the tables in input
// order. Inputs are claimed only a few ahead of the last one appended, so that a run over many
// files holds few tables and descriptors at a time.
class InputsPickUp {
 public:
  InputsPickUp(const std::vector<PickUpInput>& inputs, const PickUpInputsOptions& options,
               const Rule& rule, const SearchConditions& conditions, const CodePage& codePage,
               ResultTable& table, const ProgressKeepGoing& progress)
      : inputs_(inputs),
        options_(options),
        rule_(rule),
        conditions_(conditions),
        eachInput_(conditions),
        codePage_(codePage),
        table_(table),
        emptyTable_(table.WithSameColumns()),
        progress_(progress),
        threads_(std::clamp(options.threads != 0 ? options.threads : UsableCores(), 1u,
                            ThreadsWithinAddressSpace())),
        ahead_(2 * threads_),
        tables_(inputs.size()),
        results_(inputs.size()),
        finished_(inputs.size()) {
    // The minimum group size is for all inputs together.
    eachInput_.minGroup.clear();
    outcome_.inputs.resize(inputs.size());
    std::uint64_t total = 0;
    bool known = true;
    for (const PickUpInput& input : inputs) {
      const std::optional<std::uint64_t> size = ExpectedSize(input);
      sizes_.push_back(size);
      known = known && size;
      total += size.value_or(0);
    }
    if (known)
      total_ = total;
  }
  ~InputsPickUp() {
    Cancel();  // the threads have ended unless the run was cut short
    for (std::thread& worker : workers_)
      worker.join();
  }
  InputsPickUp(const InputsPickUp&) = delete;
  InputsPickUp& operator=(const InputsPickUp&) = delete;

  PickUpInputsOutcome Run() {
    TableFiller(table_).DeleteAllRows();
    StartWorkers();
    for (std::size_t next = 0; next < inputs_.size();) {
      if (Finished(next)) {
        if (!TakeIn(next))
          return Cancelled();
        ++next;
        continue;
      }
      if (const std::optional<Claimed> claimed = Claim(/*wait=*/false)) {
        ScanInput(*claimed, /*onCaller=*/true);
        continue;
      }
      if (!WaitForInput(next))
        return Cancelled();
    }
    if (cancelled_ || !AskToGoOn())
      return Cancelled();
    if (!inputs_.empty() && outcome_.failedCount == inputs_.size()) {
      outcome_.status = RunStatus::kFileError;
      outcome_.error = outcome_.inputs.front().error;
      return outcome_;
    }
    TableOrder(table_).ApplyMinimumGroupSize(conditions_.MinimumGroupSize());
    // A cancel noticed at any point is never answered with rows.
    if (!AskToGoOn())
      return Cancelled();
    return outcome_;
  }

 private:
  void StartWorkers() {
    const std::size_t wanted = std::min<std::size_t>(threads_, inputs_.size());
    for (std::size_t started = 1; started < wanted; ++started) {
      try {
        workers_.emplace_back([this] {
          while (const std::optional<Claimed> claimed = Claim(/*wait=*/true))
            ScanInput(*claimed, /*onCaller=*/false);
        });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those there are do the work
      }
    }
  }

  // An input claimed, and how many were left unclaimed after it.
  struct Claimed {
    std::size_t input;
    std::size_t unclaimedAfter;
  };

  // The next input nobody has claimed, once it is within reach of the last one appended; with
  // wait, waits for that. nullopt when every input is claimed or the run is cancelled (or, without
  // wait, when the next is out of reach).
  std::optional<Claimed> Claim(bool wait) EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    while (claimed_ < inputs_.size() && !cancelled_) {
      if (claimed_ < appended_ + ahead_) {
        const std::size_t input = claimed_++;
        return Claimed{input, inputs_.size() - claimed_};
      }
      if (!wait)
        return std::nullopt;
      ++waitingForReach_;
      reachGrew_.wait(mutex_);
      --waitingForReach_;
    }
    return std::nullopt;
  }

  // Whether the waiting threads are to be woken: once many inputs are within reach rather than at
  // each one, so that thousands of small inputs do not cost a wake-up each on the caller's thread,
  // which the whole run waits for.
  bool ManyWithinReach() const REQUIRES(mutex_) {
    const std::size_t room = appended_ + ahead_ - claimed_;
    const std::size_t unclaimed = inputs_.size() - claimed_;
    return room >= std::min(unclaimed, std::max<std::size_t>(1, ahead_ / 2));
  }

  // Whether input's scan has been handed in.
  bool Finished(std::size_t input) const { return finished_[input].load(); }

  // Waits a while for input to be handed in; false when the run is cancelled.
  bool WaitForInput(std::size_t input) EXCLUDES(mutex_) {
    {
      const MutexLock lock(mutex_);
      callerWaits_ = true;
      if (!finished_[input] && !cancelled_)
        inputDone_.wait_for(mutex_, kProgressInterval);
      callerWaits_ = false;
    }
    return AskToGoOn();
  }

  // Scans the input into a table of its own and hands it in. An input that others will keep busy
  // beside is scanned on this thread alone; the last ones get the threads left over.
  void ScanInput(Claimed claimed, bool onCaller) {
    const std::size_t input = claimed.input;
    const std::size_t unclaimedAfter = claimed.unclaimedAfter;
    const auto threads = static_cast<unsigned>(threads_ > unclaimedAfter ? threads_ - unclaimedAfter
                                                                         : std::size_t{1});
    InputReport& report = outcome_.inputs[input];
    PickUpOutcome& result = results_[input];
    report.path = inputs_[input].path;
    try {
      ResultTable& own = tables_[input].emplace(emptyTable_.WithSameColumns());
      result = ScanOne(inputs_[input], own, threads, onCaller, ProgressOf(input, onCaller), report);
    } catch (const std::bad_alloc&) {
      result.status = RunStatus::kFileError;
      result.error = FileError{FileErrorKind::kOutOfMemory, 0, {}};
    }
    report.bytesRead = result.bytesRead;
    report.recordsFound = result.recordsFound;
    if (result.status == RunStatus::kFileError) {
      report.error = result.error;
      // Among several, a failure must say whose it is, also where the scan could not know.
      if (report.error.path.empty())
        report.error.path = report.path;
    }
    if (result.status != RunStatus::kDone)
      tables_[input].reset();
    finished_[input] = true;
    // Told only while it waits: with thousands of small inputs, waking it for each costs more
    // than their scans. It looks at finished_ under the lock before it waits.
    if (callerWaits_) {
      const MutexLock lock(mutex_);
      inputDone_.notify_all();
    }
  }

  // Opens the input unless it is open already, and scans it.
  PickUpOutcome ScanOne(const PickUpInput& input, ResultTable& into, unsigned threads,
                        bool onCaller, const ProgressKeepGoing& progress, InputReport& report) {
    OpenedSource opened;
    ByteSource* source = input.source;
    std::optional<HeldDescriptor> held;
    if (!source) {
      held.emplace(*this);
      opened = OpenWithinLimit(input.path, onCaller);
      if (!opened.source) {
        PickUpOutcome failed;
        failed.status = cancelled_ ? RunStatus::kCancelled : RunStatus::kFileError;
        failed.error = std::move(opened.error);
        return failed;
      }
      source = opened.source.get();
    }
    FirstBytesKeeper keeper(*source, report.firstBytes);
    PickUpOutcome scanned =
        ScanRecordsOnThreads(keeper, rule_, eachInput_, codePage_, into, threads, progress);
    if (scanned.status == RunStatus::kDone)
      report.damage = keeper.Damage();
    opened.source.reset();  // closed before the others are told
    return scanned;
  }

  // One input that holds a descriptor of the run, or is about to: counted from before its open
  // until its file is closed, so that an open refused for want of descriptors can tell whether
  // one of the run's own will come free.
  class HeldDescriptor {
   public:
    explicit HeldDescriptor(InputsPickUp& run) : run_(run) { ++run_.holding_; }
    ~HeldDescriptor() {
      // Counted as given back before it stops holding: a waiter that sees it hold none sees it
      // given back too (OpenWithinLimit).
      ++run_.released_;
      --run_.holding_;
      if (run_.waitingForDescriptor_ > 0) {
        const MutexLock lock(run_.mutex_);
        run_.descriptorFreed_.notify_all();
      }
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

   private:
    InputsPickUp& run_;
  };

  // Opens path. Where the descriptors are used up (ulimit -n) while other inputs of the run hold
  // some, waits for one of them to be closed and tries again: the run then reads every file that
  // reading them one at a time would, and a file fails only when the limit leaves it none even
  // with the run's others closed. Gives up, with the open's error, when the run is cancelled.
  OpenedSource OpenWithinLimit(const std::string& path, bool onCaller) EXCLUDES(mutex_) {
    for (;;) {
      const std::uint64_t releasedBefore = released_;
      OpenedSource opened = OpenFileSource(path, options_.open);
      const int error = opened.error.errnoValue;
      if (opened.source || (error != EMFILE && error != ENFILE))
        return opened;
      for (;;) {
        {
          const MutexLock lock(mutex_);
          ++waitingForDescriptor_;
          // holding_ before released_: the other order could see a descriptor gone from the
          // holders but not yet given back.
          const bool othersHold = holding_ > 1;
          const bool givenBack = released_ != releasedBefore;
          if (!givenBack && othersHold && !cancelled_)
            descriptorFreed_.wait_for(mutex_, kProgressInterval);
          --waitingForDescriptor_;
          if (givenBack)
            break;  // one came free since the open was tried: try again
          // Nothing but this input holds one of the run's: the limit is for the file alone.
          if (!othersHold || cancelled_)
            return opened;
        }
        if (!(onCaller ? AskToGoOn() : !cancelled_.load()))
          return opened;
      }
    }
  }

  // The progress of one input's scan: its bytes counted into the whole run's; on the caller's
  // thread the caller is asked whether to go on, on the others whether it has said no.
  ProgressKeepGoing ProgressOf(std::size_t input, bool onCaller) {
    const std::optional<std::uint64_t> size = sizes_[input];
    return [this, size, onCaller, counted = std::uint64_t{0}](
               std::uint64_t done, std::optional<std::uint64_t>) mutable {
      // A size that turns out wrong (a file that grew) never pushes the whole past its total.
      if (total_)
        done = std::min(done, *size);
      bytesScanned_ += done - std::min(done, counted);
      counted = std::max(counted, done);
      return onCaller ? AskToGoOn() : !cancelled_.load();
    };
  }

  // Appends a handed-in input's rows; false when cancelled meanwhile.
  bool TakeIn(std::size_t input) {
    const PickUpOutcome& result = results_[input];
    if (result.status == RunStatus::kCancelled)
      return false;
    if (result.status == RunStatus::kFileError) {
      ++outcome_.failedCount;
    } else {
      if (outcome_.inputs[input].damage)
        ++outcome_.damagedCount;
      outcome_.bytesRead += result.bytesRead;
      outcome_.recordsFound += result.recordsFound;
      outcome_.textLoaded = outcome_.textLoaded || result.textLoaded;
      ResultTable& own = *tables_[input];
      // The first rows need no merging: the table is taken over whole.
      if (table_.RowCount() == 0)
        table_ = std::move(own);
      else if (!TableFiller(table_).AppendRecordsOf(std::move(own), [this] { return AskToGoOn(); }))
        return false;
      tables_[input].reset();
    }
    bool wake = false;
    {
      const MutexLock lock(mutex_);
      ++appended_;
      wake = waitingForReach_ > 0 && ManyWithinReach();
    }
    if (wake)
      reachGrew_.notify_all();
    return true;
  }

  // Asks the caller whether to go on; only on the calling thread.
  bool AskToGoOn() {
    if (cancelled_)
      return false;
    if (!progress_)
      return true;
    std::uint64_t done = bytesScanned_;
    if (total_)
      done = std::min(done, *total_);
    if (progress_(done, total_))
      return true;
    Cancel();
    return false;
  }

  void Cancel() EXCLUDES(mutex_) {
    {
      const MutexLock lock(mutex_);
      cancelled_ = true;
    }
    reachGrew_.notify_all();
    inputDone_.notify_all();
    descriptorFreed_.notify_all();
  }

  PickUpInputsOutcome Cancelled() {
    Cancel();
    for (std::thread& worker : workers_)
      worker.join();
    workers_.clear();
    // Every scan has ended: whatever text was read lets the run be tried again.
    for (const PickUpOutcome& result : results_)
      outcome_.textLoaded = outcome_.textLoaded || result.textLoaded;
    TableFiller(table_).DeleteAllRows();
    outcome_.status = RunStatus::kCancelled;
    return outcome_;
  }

  const std::vector<PickUpInput>& inputs_;
  const PickUpInputsOptions& options_;
  const Rule& rule_;
  const SearchConditions& conditions_;
  SearchConditions eachInput_;
  const CodePage& codePage_;
  ResultTable& table_;
  // The columns every input's table is made with: table_ itself changes while others scan.
  const ResultTable emptyTable_;
  const ProgressKeepGoing& progress_;
  const unsigned threads_;
  const std::size_t ahead_;  // how far past the last input appended inputs may be claimed
  std::vector<std::optional<std::uint64_t>> sizes_;
  std::optional<std::uint64_t> total_;
  PickUpInputsOutcome outcome_;
  // Per input, each touched only by the thread scanning it until it is handed in.
  std::vector<std::optional<ResultTable>> tables_;
  std::vector<PickUpOutcome> results_;
  std::atomic<std::uint64_t> bytesScanned_ = 0;
  std::atomic<bool> cancelled_ = false;
  Mutex mutex_;
  std::condition_variable_any reachGrew_;        // for threads waiting to claim
  std::condition_variable_any inputDone_;        // for the caller waiting for the next input
  std::condition_variable_any descriptorFreed_;  // for opens waiting for a descriptor
  // Set by the thread scanning the input, read without the lock but for the caller's wait.
  std::vector<std::atomic<bool>> finished_;
  std::atomic<bool> callerWaits_ = false;  // set only under the lock
  std::size_t claimed_ GUARDED_BY(mutex_) = 0;
  std::size_t appended_ GUARDED_BY(mutex_) = 0;
  std::size_t waitingForReach_ GUARDED_BY(mutex_) = 0;
  // Inputs holding a descriptor or opening one, how often one was given back, and the opens
  // waiting for that (changed only under the lock).
  std::atomic<std::size_t> holding_ = 0;
  std::atomic<std::uint64_t> released_ = 0;
  std::atomic<int> waitingForDescriptor_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace

PickUpInputsOutcome PickUpInputs(const std::vector<PickUpInput>& inputs,
                                 const PickUpInputsOptions& options, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, const ProgressKeepGoing& progress) {
  InputsPickUp run(inputs, options, rule, conditions, codePage, table, progress);
  return run.Run();
}

}  // namespace skerrivel
