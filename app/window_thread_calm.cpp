// The start-up steps that spare the window's thread memory-map calls during a run.
#include "app/window_thread_calm.h"

#include <QSemaphore>
#include <QThreadPool>

namespace skerrivel {

void KeepTheWindowThreadOffTheMemoryMapLock() {
  // Qt's raster engine splits large fills over the global pool; its threads never expire now,
  // and every one of them is started here: each task waits until all have started, so that each
  // runs on a thread of its own. Bounded, so that a pool that cannot start them all costs the
  // start-up a moment, not the program. The tasks share only gates that outlive them, never a
  // capture: Qt hands a task to its thread where ThreadSanitizer cannot see it.
  struct Gates {
    QSemaphore started;
    QSemaphore allStarted;
  };
  static Gates gates;
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  const int threads = pool->maxThreadCount();
  for (int i = 0; i < threads; ++i) {
    pool->start([] {
      gates.started.release();
      gates.allStarted.acquire();
    });
  }
  gates.started.tryAcquire(threads, 2000);
  gates.allStarted.release(threads);
}

}  // namespace skerrivel
