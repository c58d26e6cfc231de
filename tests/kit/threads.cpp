// Counting this process's threads through /proc.
#include "tests/kit/threads.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace skerrivel::testing {

namespace {

std::size_t TasksListed() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++threads;
  return threads;
}

}  // namespace

std::size_t ThreadCount() {
  // A sanitizer starts a thread of its own with the first thread: start one, so that it is there
  // before the first count, and wait until the one started here is off the list, so that the
  // first count does not take it in.
  static const bool sanitizerThreadStarted = [] {
    pid_t started = 0;
    std::thread([&] { started = ::gettid(); }).join();
    const std::string listed = "/proc/self/task/" + std::to_string(started);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::filesystem::exists(listed) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }();
  (void)sanitizerThreadStarted;
  return TasksListed();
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
