// The writer thread of the following benchmarks: batches of log records appended every 10 ms.
#include "bench/log_appender.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/log_lines.h"

namespace skerrivel::bench {

using Clock = std::chrono::steady_clock;

LogAppender::LogAppender(const std::filesystem::path& path, std::uint64_t linesPerSecond,
                         double seconds) {
  // Started last: Run uses every member.
  thread_ =
      std::thread([this, path, linesPerSecond, seconds] { Run(path, linesPerSecond, seconds); });
}

LogAppender::~LogAppender() {
  // The writer has no stop signal, so destruction blocks until the whole writing time has passed.
  thread_.join();
}

std::vector<WrittenMark> LogAppender::marks() const {
  // Returns a copy made under the lock, because the writer may be growing the vector, and so
  // moving its elements, at the same time.
  const std::lock_guard lock(mutex_);
  return marks_;
}

void LogAppender::Run(const std::filesystem::path& path, std::uint64_t linesPerSecond,
                      double seconds) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  LogWriter log(LogVariant::kPlain, 1);
  std::string batch;
  const Clock::time_point start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::uint64_t lines = 0;
  for (auto tick = start; tick < end;) {
    // Ticks are counted from the start, not from the last wake-up, so a late batch doesn't delay
    // the ones after it.
    tick += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(tick);
    // Capped at the end, so a late last wake-up adds no lines beyond the rate times the seconds.
    const double elapsed =
        std::chrono::duration<double>(std::min(Clock::now(), end) - start).count();
    // The total due since the start, not per batch, so fractions carry over: at 250 lines per
    // second, 10 ms gives 2 lines and 20 ms gives 5, so the second batch has 3.
    const auto due = static_cast<std::uint64_t>(elapsed * static_cast<double>(linesPerSecond));
    batch.clear();
    for (; lines < due; ++lines)
      log.AppendRecord(batch);
    // A short write counts as failure too; an empty batch, at low rates, passes as 0 equals 0.
    if (fd < 0 || ::write(fd, batch.data(), batch.size()) != static_cast<ssize_t>(batch.size())) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      std::exit(1);
    }
    bytes_ += batch.size();
    lines_ = lines;
    const std::lock_guard lock(mutex_);
    marks_.push_back({Clock::now(), bytes_, lines});
  }
  ::close(fd);
  cpuSeconds_ = ThreadCpuSeconds();
  // Set last, so whoever sees it true also reads the final counts and processor time.
  done_ = true;
}

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // For 1, 2, 4, 10 the middle pair gives (2 + 4) / 2 = 3.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace skerrivel::bench
