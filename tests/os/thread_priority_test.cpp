// Background threads: lowered, and only they; the threads they start inherit it.
#include "os/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace skerrivel {
namespace {

int NiceOfThisThread() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

TEST(ThreadPriority, LowersTheCallingThreadOnlyAndWhatItStarts) {
  const int callerBefore = NiceOfThisThread();
  if (callerBefore >= 5)
    GTEST_SKIP() << "the tests already run in the background (nice " << callerBefore << ")";
  int lowered = 0;
  int startedFromIt = 0;
  int again = 0;
  bool answered = false;
  std::thread background([&] {
    answered = RunThisThreadInBackground();
    lowered = NiceOfThisThread();
    std::thread([&] { startedFromIt = NiceOfThisThread(); }).join();
    // A second call neither fails nor lowers it further.
    RunThisThreadInBackground();
    again = NiceOfThisThread();
  });
  background.join();
  EXPECT_TRUE(answered);
  EXPECT_GT(lowered, callerBefore);
  EXPECT_EQ(startedFromIt, lowered);
  EXPECT_EQ(again, lowered);
  EXPECT_EQ(NiceOfThisThread(), callerBefore);
  // A thread started afterwards by the caller is not lowered either.
  int laterSibling = 0;
  std::thread([&] { laterSibling = NiceOfThisThread(); }).join();
  EXPECT_EQ(laterSibling, callerBefore);
}

}  // namespace
}  // namespace skerrivel
