// Freeing result tables and row orders away from the user-interface thread.
#include "view/table_disposal.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

#include "engine/core/thread_safety.h"
#include "os/thread_priority.h"

namespace skerrivel {
namespace {

// Whatever is to be freed, behind one type.
struct Doomed {
  virtual ~Doomed() = default;
};
template <typename T>
struct DoomedThing : Doomed {
  explicit DoomedThing(T&& doomed) : thing(std::move(doomed)) {}
  T thing;
};

// One thread frees them in turn. It is joined when the program ends, after it has freed
// whatever is still waiting: a thread still freeing while the process tears down its own heap
// crashes inside the C library.
class Disposer {
 public:
  ~Disposer() {
    std::thread thread;
    {
      const MutexLock lock(mutex_);
      stopping_ = true;
      thread = std::move(thread_);
    }
    wake_.notify_one();
    if (thread.joinable())
      thread.join();
  }

  void Take(std::unique_ptr<Doomed> doomed) {
    {
      const MutexLock lock(mutex_);
      doomed_.push_back(std::move(doomed));
      if (!thread_.joinable())
        thread_ = std::thread(&Disposer::FreeUntilStopped, this);
    }
    wake_.notify_one();
  }

 private:
  void FreeUntilStopped() {
    // Freeing can wait; the window cannot. A refusal only leaves this thread at normal priority.
    RunThisThreadInBackground();
    for (;;) {
      std::unique_ptr<Doomed> doomed;
      {
        const MutexLock lock(mutex_);
        while (!stopping_ && doomed_.empty())
          wake_.wait(mutex_);
        if (doomed_.empty())
          return;
        doomed = std::move(doomed_.front());
        doomed_.pop_front();
      }
      doomed.reset();
      // What came from malloc goes back to the system, not only to malloc's free lists.
      malloc_trim(0);
    }
  }

  Mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::unique_ptr<Doomed>> doomed_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  // Started by the first Take, from whichever thread makes it.
  std::thread thread_ GUARDED_BY(mutex_);
};

Disposer& TheDisposer() {
  static Disposer disposer;
  return disposer;
}

}  // namespace

void DisposeOffThread(ResultTable&& table) {
  TheDisposer().Take(std::make_unique<DoomedThing<ResultTable>>(std::move(table)));
}

void DisposeOffThread(std::vector<ItemData>&& order) {
  if (order.capacity() == 0)
    return;
  TheDisposer().Take(std::make_unique<DoomedThing<std::vector<ItemData>>>(std::move(order)));
}

void LeaveToProcessExit(ResultTable&& table) {
  // Reachable through this pointer until the end, so leak checkers see no loss.
  static ResultTable* const left = new ResultTable();
  *left = std::move(table);
}

}  // namespace skerrivel
