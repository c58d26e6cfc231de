// Freeing result tables away from the user-interface thread.
#include "view/table_disposal.h"

#include <malloc.h>

#include <memory>
#include <thread>

namespace skerrivel {

void DisposeOffThread(ResultTable&& table) {
  auto doomed = std::make_unique<ResultTable>(std::move(table));
  // Detached: nobody needs to wait for it, not even the end of the program.
  std::thread([doomed = std::move(doomed)]() mutable {
    doomed.reset();
    // What came from malloc goes back to the system, not only to malloc's free lists.
    malloc_trim(0);
  }).detach();
}

void LeaveToProcessExit(ResultTable&& table) {
  // Reachable through this pointer until the end, so leak checkers see no loss.
  static ResultTable* const left = new ResultTable();
  *left = std::move(table);
}

}  // namespace skerrivel
