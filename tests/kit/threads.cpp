// Counting this process's threads through /proc.
#include "tests/kit/threads.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace skerrivel::testing {

std::size_t ThreadCount() {
  static const bool sanitizerThreadStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)sanitizerThreadStarted;
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++threads;
  return threads;
}

std::size_t ThreadCountOnceDownTo(std::size_t expected) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t threads = ThreadCount();
  while (threads > expected && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    threads = ThreadCount();
  }
  return threads;
}

}  // namespace skerrivel::testing
