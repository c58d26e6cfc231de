// Tells what the user-interface thread was doing during a long gap between two ticks of its
// timer: how the gap's time split between running, waiting for a core and sleeping or blocked
// (the kernel's accounting of the thread), the longest event it handled meanwhile, and where it
// was (stacks taken by a watchdog thread while the gap lasts).
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class QEvent;
class QObject;

namespace skerrivel::bench {

class UiGapProbe {
 public:
  // On the user-interface thread. Gaps of at least reportFrom are reported on stderr.
  explicit UiGapProbe(std::chrono::milliseconds reportFrom);
  ~UiGapProbe();
  UiGapProbe(const UiGapProbe&) = delete;
  UiGapProbe& operator=(const UiGapProbe&) = delete;

  // The timer started (watching begins) or stopped (no gap is watched until the next Start).
  void Start(const char* step);
  void Stop();
  // At each tick of the timer: ends the gap, and reports it when it was long.
  void Tick();
  // Around the delivery of each event on the user-interface thread.
  void Delivered(const char* receiverClass, int eventType, std::int64_t nanoseconds,
                 std::uint64_t ticksBefore);
  std::uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

 private:
  struct ThreadTimes {
    std::int64_t runNs = 0;
    std::int64_t queuedNs = 0;
    long minorFaults = 0;
    long majorFaults = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
  };
  static ThreadTimes ReadThreadTimes();
  void Watch();
  void Report(std::int64_t gapNs, const ThreadTimes& now);

  const std::int64_t reportFromNs_;
  const pthread_t uiThread_;
  const int uiThreadId_;
  const char* step_ = "";
  std::int64_t stepStartNs_ = 0;
  ThreadTimes lastTimes_;
  std::atomic<std::int64_t> lastTickNs_{0};
  std::atomic<std::uint64_t> ticks_{0};
  std::atomic<bool> watching_{false};
  std::atomic<bool> stopping_{false};
  // The longest delivery that no tick came within, since the last tick.
  const char* longestClass_ = nullptr;
  int longestType_ = 0;
  std::int64_t longestNs_ = 0;
  std::thread watchdog_;
};

}  // namespace skerrivel::bench
