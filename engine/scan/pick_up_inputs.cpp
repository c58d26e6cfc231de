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
        finished_(inputs.size(), false) {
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
      if (const std::optional<std::size_t> input = Claim(/*wait=*/false)) {
        ScanInput(*input, /*onCaller=*/true);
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
          while (const std::optional<std::size_t> input = Claim(/*wait=*/true))
            ScanInput(*input, /*onCaller=*/false);
        });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those there are do the work
      }
    }
  }

  // The next input nobody has claimed, once it is within reach of the last one appended; with
  // wait, waits for that. nullopt when every input is claimed or the run is cancelled (or, without
  // wait, when the next is out of reach).
  std::optional<std::size_t> Claim(bool wait) EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    while (claimed_ < inputs_.size() && !cancelled_) {
      if (claimed_ < appended_ + ahead_)
        return claimed_++;
      if (!wait)
        return std::nullopt;
      changed_.wait(mutex_);
    }
    return std::nullopt;
  }

  // Whether input's scan has been handed in.
  bool Finished(std::size_t input) EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    return finished_[input];
  }

  // Waits a while for a change (input handed in, most likely); false when the run is cancelled.
  bool WaitForInput(std::size_t input) EXCLUDES(mutex_) {
    {
      const MutexLock lock(mutex_);
      if (!finished_[input] && !cancelled_)
        changed_.wait_for(mutex_, kProgressInterval);
    }
    return AskToGoOn();
  }

  // Scans the input into a table of its own and hands it in. An input that others will keep busy
  // beside is scanned on this thread alone; the last ones get the threads left over.
  void ScanInput(std::size_t input, bool onCaller) {
    const auto unclaimedAfter = [this] {
      const MutexLock lock(mutex_);
      return inputs_.size() - claimed_;
    }();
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
    {
      const MutexLock lock(mutex_);
      finished_[input] = true;
    }
    changed_.notify_all();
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
    explicit HeldDescriptor(InputsPickUp& run) : run_(run) {
      const MutexLock lock(run_.mutex_);
      ++run_.holding_;
    }
    ~HeldDescriptor() {
      {
        const MutexLock lock(run_.mutex_);
        --run_.holding_;
        ++run_.released_;
      }
      run_.changed_.notify_all();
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
      const std::uint64_t releasedBefore = [this] {
        const MutexLock lock(mutex_);
        return released_;
      }();
      OpenedSource opened = OpenFileSource(path, options_.open);
      const int error = opened.error.errnoValue;
      if (opened.source || (error != EMFILE && error != ENFILE))
        return opened;
      for (;;) {
        {
          const MutexLock lock(mutex_);
          if (released_ != releasedBefore)
            break;  // one came free since the open was tried: try again
          // Nothing but this input holds one of the run's: the limit is for the file alone.
          if (holding_ <= 1 || cancelled_)
            return opened;
          changed_.wait_for(mutex_, kProgressInterval);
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
    {
      const MutexLock lock(mutex_);
      ++appended_;
    }
    changed_.notify_all();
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
    changed_.notify_all();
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
  std::condition_variable_any changed_;
  std::vector<bool> finished_ GUARDED_BY(mutex_);
  std::size_t claimed_ GUARDED_BY(mutex_) = 0;
  std::size_t appended_ GUARDED_BY(mutex_) = 0;
  // Inputs holding a descriptor or opening one, and how often one was given back.
  std::size_t holding_ GUARDED_BY(mutex_) = 0;
  std::uint64_t released_ GUARDED_BY(mutex_) = 0;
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
