// Thread priority through the thread's nice value, which Linux keeps per thread.
#include "os/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace skerrivel {
namespace {

// Enough for the window's thread to come first, little enough that the work still gets its
// share of a machine busy with other programs.
constexpr int kBackgroundNiceness = 5;

}  // namespace

bool RunThisThreadInBackground() {
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0)
    return false;
  if (now >= kBackgroundNiceness)
    return true;
  return ::setpriority(PRIO_PROCESS, thread, kBackgroundNiceness) == 0;
}

}  // namespace skerrivel
