// The user-interface thread's long gaps, explained from the kernel's accounting of the thread and
// from stacks that a watchdog takes with a signal while a gap lasts.
#include "bench/ui_gap_probe.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace skerrivel::bench {
namespace {

constexpr int kSampleSignal = SIGUSR2;
constexpr int kMostSamples = 6;
constexpr int kMostFrames = 48;
// A stack is taken once a gap has lasted this long, and again every as long after.
constexpr std::int64_t kSampleEveryNs = 20'000'000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Sample {
  std::atomic<std::uint64_t> tick{0};  // the tick the gap began at
  std::int64_t atNs = 0;
  char state = '?';
  char wchan[64] = {};
  std::string kernelStack;  // the user-interface thread's
  std::string threads;      // every thread's name, state and wait
  void* frames[kMostFrames] = {};
  std::atomic<int> depth{0};
};

Sample gSamples[kMostSamples];
std::atomic<int> gSampleSlot{-1};

void TakeStack(int) {
  const int slot = gSampleSlot.load();
  if (slot < 0)
    return;
  Sample& sample = gSamples[slot];
  sample.depth.store(backtrace(sample.frames, kMostFrames));
}

// Empty when it cannot be read: a thread that ended while it was read (its files then fail with
// ESRCH, which the library throws for).
std::string ReadFile(const std::filesystem::path& path) {
  try {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// A thread's name and state letter, and the kernel function it waits in.
std::string ThreadState(const std::filesystem::path& task, char& state) {
  const std::string stat = ReadFile(task / "stat");
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
  const std::string name =
      open != std::string::npos && close > open ? stat.substr(open + 1, close - open - 1) : "?";
  return name + " " + state + " " + ReadFile(task / "wchan");
}

void ReadState(int threadId, Sample& sample) {
  const std::filesystem::path tasks = "/proc/self/task";
  const std::string ui = ThreadState(tasks / std::to_string(threadId), sample.state);
  std::snprintf(sample.wchan, sizeof sample.wchan, "%s", ui.c_str());
  sample.kernelStack = ReadFile(tasks / std::to_string(threadId) / "stack");
  sample.threads.clear();
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    char state = '?';
    const std::string line = ThreadState(task.path(), state);
    if (state == 'S')
      continue;
    // Where a running or blocked thread is in the kernel, and its time on a core and waiting.
    const std::string schedstat = ReadFile(task.path() / "schedstat");
    sample.threads += "    " + task.path().filename().string() + " " + line + " ran/queued ns " +
                      schedstat.substr(0, schedstat.rfind(' ')) + "\n";
    if (state != 'R') {
      std::istringstream stack(ReadFile(task.path() / "stack"));
      std::string frame;
      for (int f = 0; f < 6 && std::getline(stack, frame); ++f)
        sample.threads += "      " + frame + "\n";
    }
  }
}

}  // namespace

UiGapProbe::UiGapProbe(std::chrono::milliseconds reportFrom)
    : reportFromNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(reportFrom).count()),
      uiThread_(pthread_self()),
      uiThreadId_(static_cast<int>(syscall(SYS_gettid))) {
  // backtrace loads its unwinder on first use, which a signal handler must not do.
  void* warmUp[4];
  backtrace(warmUp, 4);
  struct sigaction action {};
  action.sa_handler = TakeStack;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(kSampleSignal, &action, nullptr);
  watchdog_ = std::thread(&UiGapProbe::Watch, this);
}

UiGapProbe::~UiGapProbe() {
  stopping_.store(true);
  watchdog_.join();
  signal(kSampleSignal, SIG_DFL);
}

void UiGapProbe::Start(const char* step) {
  step_ = step;
  stepStartNs_ = NowNs();
  lastTimes_ = ReadThreadTimes();
  longestNs_ = 0;
  lastTickNs_.store(stepStartNs_);
  ticks_.fetch_add(1);
  watching_.store(true);
}

void UiGapProbe::Stop() {
  watching_.store(false);
}

void UiGapProbe::Tick() {
  const std::int64_t now = NowNs();
  const std::int64_t gap = now - lastTickNs_.load();
  const ThreadTimes times = ReadThreadTimes();
  if (gap >= reportFromNs_)
    Report(gap, times);
  lastTimes_ = times;
  longestNs_ = 0;
  ticks_.fetch_add(1);
  lastTickNs_.store(now);
}

void UiGapProbe::Delivered(const char* receiverClass, int eventType, std::int64_t nanoseconds,
                           std::uint64_t ticksBefore) {
  // A delivery that a tick came within ran a nested loop: it did not hold the thread.
  if (ticksBefore != ticks() || nanoseconds <= longestNs_)
    return;
  longestNs_ = nanoseconds;
  longestClass_ = receiverClass;
  longestType_ = eventType;
}

UiGapProbe::ThreadTimes UiGapProbe::ReadThreadTimes() {
  ThreadTimes times;
  std::ifstream schedstat("/proc/thread-self/schedstat");
  schedstat >> times.runNs >> times.queuedNs;
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  times.minorFaults = usage.ru_minflt;
  times.majorFaults = usage.ru_majflt;
  times.voluntarySwitches = usage.ru_nvcsw;
  times.involuntarySwitches = usage.ru_nivcsw;
  return times;
}

void UiGapProbe::Watch() {
  std::uint64_t sampledTick = 0;
  int taken = 0;
  std::int64_t lastSampleNs = 0;
  while (!stopping_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    if (!watching_.load())
      continue;
    const std::uint64_t tick = ticks();
    const std::int64_t now = NowNs();
    if (tick != sampledTick) {
      sampledTick = tick;
      taken = 0;
      lastSampleNs = lastTickNs_.load();
    }
    if (taken >= kMostSamples || now - lastSampleNs < kSampleEveryNs)
      continue;
    // A stack arriving late for an earlier slot goes nowhere: the signal names one slot at a time.
    Sample& sample = gSamples[taken];
    gSampleSlot.store(-1);
    sample.tick.store(0);
    sample.depth.store(0);
    sample.atNs = now - lastTickNs_.load();
    ReadState(uiThreadId_, sample);
    sample.tick.store(tick);
    gSampleSlot.store(taken);
    pthread_kill(uiThread_, kSampleSignal);
    // Mostly the stack comes at once; a thread blocked in the kernel sends it when it gets out.
    for (int wait = 0; wait < 50 && sample.depth.load() == 0; ++wait)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++taken;
    lastSampleNs = now;
  }
}

void UiGapProbe::Report(std::int64_t gapNs, const ThreadTimes& now) {
  const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
  const std::int64_t run = now.runNs - lastTimes_.runNs;
  const std::int64_t queued = now.queuedNs - lastTimes_.queuedNs;
  double load[3] = {};
  getloadavg(load, 3);
  std::fprintf(stderr,
               "gap %.0f ms in \"%s\" at %.3f s: running %.0f ms, waiting for a core %.0f ms, "
               "asleep or blocked %.0f ms; faults %ld minor %ld major; switches %ld voluntary "
               "%ld involuntary; longest event %s/%d %.0f ms; load %.1f %.1f %.1f\n",
               ms(gapNs), step_, ms(NowNs() - stepStartNs_) / 1000.0, ms(run), ms(queued),
               ms(gapNs - run - queued), now.minorFaults - lastTimes_.minorFaults,
               now.majorFaults - lastTimes_.majorFaults,
               now.voluntarySwitches - lastTimes_.voluntarySwitches,
               now.involuntarySwitches - lastTimes_.involuntarySwitches,
               longestNs_ > 0 ? longestClass_ : "none", longestType_, ms(longestNs_), load[0],
               load[1], load[2]);
  const std::uint64_t tick = ticks();
  for (Sample& sample : gSamples) {
    // A thread blocked in the kernel takes the signal only on its way out: no stack then.
    const int depth = sample.depth.load();
    if (sample.tick.load() != tick)
      continue;
    std::fprintf(stderr,
                 "  after %.0f ms: %s\n  threads not sleeping:\n%s  kernel stack:\n%s  stack:\n",
                 ms(sample.atNs), sample.wchan, sample.threads.c_str(), sample.kernelStack.c_str());
    std::fflush(stderr);
    backtrace_symbols_fd(sample.frames, depth, STDERR_FILENO);
    sample.tick.store(0);
  }
}

}  // namespace skerrivel::bench
