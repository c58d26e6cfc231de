// A writer thread that appends log lines to a file at a steady rate, as a busy service would, and
// notes when it had written how much; and the measures the following benchmarks share.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace skerrivel::bench {

// When the writer had written how much, counted from its start.
struct WrittenMark {
  std::chrono::steady_clock::time_point at;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
};

// Appends plain log records to path at linesPerSecond for the time given, in a batch every
// 10 ms, from a thread of its own; the destructor waits for it. A failed write ends the process.
class LogAppender {
 public:
  LogAppender(const std::filesystem::path& path, std::uint64_t linesPerSecond, double seconds);
  ~LogAppender();
  LogAppender(const LogAppender&) = delete;
  LogAppender& operator=(const LogAppender&) = delete;

  bool done() const { return done_; }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t lines() const { return lines_; }
  // The writer thread's processor time, once done.
  double cpuSeconds() const { return cpuSeconds_; }
  std::vector<WrittenMark> marks() const;

 private:
  void Run(const std::filesystem::path& path, std::uint64_t linesPerSecond, double seconds);

  std::atomic<bool> done_ = false;
  std::atomic<std::uint64_t> bytes_ = 0;
  std::atomic<std::uint64_t> lines_ = 0;
  std::atomic<double> cpuSeconds_ = 0;
  mutable std::mutex mutex_;
  std::vector<WrittenMark> marks_;
  std::thread thread_;
};

// This thread's processor time so far.
double ThreadCpuSeconds();
// The whole process's processor time so far (user and system).
double ProcessCpuSeconds();
// The user and system time in usage.
double CpuSeconds(const rusage& usage);
// The median of the values, 0 for none.
double Median(std::vector<double> values);

}  // namespace skerrivel::bench
