// The sort's task runner: the caller's thread works too and keeps asking whether to go on while
// the others finish, so that a cancel reaches every thread within a task's work.
#include "engine/core/sort_tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/thread_safety.h"
#include "engine/core/usable_cores.h"

namespace skerrivel {
namespace {

// Set while this thread runs a task: a sort inside a task stays on its thread, since the other
// threads are busy with their own tasks already.
thread_local bool runningATask = false;

class RunningATask {
 public:
  RunningATask() : was_(runningATask) { runningATask = true; }
  ~RunningATask() { runningATask = was_; }
  RunningATask(const RunningATask&) = delete;
  RunningATask& operator=(const RunningATask&) = delete;

 private:
  bool was_;
};

// The first exception a task threw, for the caller to throw again once every thread is done.
class FirstFailure {
 public:
  void Keep(std::exception_ptr failure) EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    if (!failure_)
      failure_ = std::move(failure);
  }
  void RethrowIfAny() EXCLUDES(mutex_) {
    std::exception_ptr failure;
    {
      const MutexLock lock(mutex_);
      failure = failure_;
    }
    if (failure)
      std::rethrow_exception(failure);
  }

 private:
  Mutex mutex_;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
};

}  // namespace

std::size_t SortWorkers() {
  if (runningATask)
    return 1;
  return std::min<std::size_t>(UsableCores(), 8);
}

bool RunSortTasks(std::size_t tasks, const KeepGoing& keepGoing,
                  const std::function<bool(std::size_t task, const KeepGoing& keepGoing)>& run) {
  const std::size_t workers = std::min(SortWorkers(), tasks);
  if (workers <= 1) {
    for (std::size_t t = 0; t < tasks; ++t) {
      if (!GoesOn(keepGoing) || !run(t, keepGoing))
        return false;
    }
    return true;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::atomic<std::size_t> working{0};
  FirstFailure failure;
  // What each thread's runs are asked: the others see what the caller's last heard.
  const KeepGoing seeGoOn = [&] { return !stopped.load(std::memory_order_relaxed); };
  const KeepGoing askGoOn = [&] {
    if (stopped.load(std::memory_order_relaxed))
      return false;
    if (!GoesOn(keepGoing))
      stopped.store(true);
    return !stopped.load(std::memory_order_relaxed);
  };
  const auto takeTasks = [&](const KeepGoing& taskGoesOn) {
    const RunningATask running;
    try {
      while (taskGoesOn()) {
        const std::size_t t = next.fetch_add(1, std::memory_order_relaxed);
        if (t >= tasks)
          break;
        if (!run(t, taskGoesOn)) {
          stopped.store(true);  // a run that ended early stops the others too
          break;
        }
      }
    } catch (...) {
      failure.Keep(std::current_exception());
      stopped.store(true);
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) {
    working.fetch_add(1, std::memory_order_relaxed);
    try {
      threads.emplace_back([&] {
        takeTasks(seeGoOn);
        working.fetch_sub(1, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      working.fetch_sub(1, std::memory_order_relaxed);
      break;  // no more threads to be had: fewer do the work
    }
  }
  takeTasks(askGoOn);
  // The others may still be at work: go on asking, so that a cancel reaches them too.
  while (working.load(std::memory_order_acquire) != 0) {
    askGoOn();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& thread : threads)
    thread.join();
  failure.RethrowIfAny();
  return !stopped.load();
}

bool RunSortTasksOverSlices(std::size_t n, std::size_t slice, const KeepGoing& keepGoing,
                            const std::function<void(std::size_t begin, std::size_t end)>& work) {
  return RunSortTasks((n + slice - 1) / slice, keepGoing, [&](std::size_t task, const KeepGoing&) {
    const std::size_t begin = task * slice;
    work(begin, std::min(n, begin + slice));
    return true;
  });
}

}  // namespace skerrivel
