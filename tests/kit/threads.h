// Counting this process's threads, for tests that a run leaves none behind.
#pragma once

#include <cstddef>

namespace skerrivel::testing {

// Threads of this process, from the kernel's list. ThreadSanitizer starts a thread of its own with
// the first thread a process creates: one thread is started and ended before the first count, so
// that one is never taken for a thread a run left behind.
std::size_t ThreadCount();

// ThreadCount once it has come down to at most expected, or after two seconds. A joined thread can
// still be on the kernel's list for a moment after join returns (it is taken off as it finishes
// exiting), so a count taken right away may see it; a thread truly left behind stays.
std::size_t ThreadCountOnceDownTo(std::size_t expected);

}  // namespace skerrivel::testing
