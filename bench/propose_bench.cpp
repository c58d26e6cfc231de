// skerrivel-propose-bench: how long a rule proposal takes for files of a gigabyte whatever they
// hold (a log of lines, one line without a break, bytes that are no text, a compressed log), from
// opening the file to the proposal, cold and warm.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/propose/rule_proposer.h"
#include "engine/propose/rule_sample.h"
#include "tests/kit/compress.h"

namespace skerrivel::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Writes bytes made by next() (a chunk at a time) until the file holds size bytes; kept for
// later runs.
template <typename Next>
fs::path Made(const fs::path& path, std::uint64_t size, Next next) {
  if (fs::exists(path) && fs::file_size(path) >= size)
    return path;
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    std::uint64_t written = 0;
    while (written < size) {
      const std::string chunk = next(written);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      written += chunk.size();
    }
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", partial.c_str());
      std::exit(1);
    }
  }
  fs::rename(partial, path);
  return path;
}

std::string LogLines(std::uint64_t from) {
  std::string chunk;
  static const char* const kLevels[] = {"INFO", "INFO", "WARN", "ERROR"};
  for (std::uint64_t n = from / 80; chunk.size() < (std::size_t{1} << 20); ++n) {
    char line[160];
    const int length = std::snprintf(
        line, sizeof line,
        "2026-12-01 10:%02llu:%02llu,%03llu [%s] worker-%llu: job %llu done user=u%llu\n",
        static_cast<unsigned long long>(n / 60 % 60), static_cast<unsigned long long>(n % 60),
        static_cast<unsigned long long>(n % 1000), kLevels[n % 4],
        static_cast<unsigned long long>(n % 7), static_cast<unsigned long long>(n),
        static_cast<unsigned long long>(n % 13));
    chunk.append(line, static_cast<std::size_t>(length));
  }
  return chunk;
}

std::string OneLine(std::uint64_t from) {
  std::string chunk;
  for (std::uint64_t n = from; chunk.size() < (std::size_t{1} << 20); ++n)
    chunk += "k" + std::to_string(n % 50) + "=v" + std::to_string(n % 9) + " ";
  return chunk;
}

std::string Binary(std::uint64_t from) {
  std::mt19937_64 random(from);
  std::string chunk(std::size_t{1} << 20, '\0');
  for (char& c : chunk)
    c = static_cast<char>(random());
  return chunk;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
void DropFromCache(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

struct Timed {
  double milliseconds;
  std::string what;
};

Timed ProposeOnce(const fs::path& path) {
  const auto start = Clock::now();
  const SampleOutcome read = ReadRuleSample(path.string(), CodePageId::kUtf8);
  const ProposalOutcome outcome = ProposeRule(read.sample);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::string what = read.error ? "file error"
                     : !outcome.proposal
                         ? "no proposal"
                         : "key 1 and " + std::to_string(outcome.proposal->proposed) + " keys";
  return {ms, what};
}

}  // namespace
}  // namespace skerrivel::bench

int main(int argc, char** argv) {
  using namespace skerrivel::bench;
  namespace fs = std::filesystem;
  int rounds = 7;
  std::uint64_t size = std::uint64_t{1} << 30;
  fs::path folder = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--megabytes" && i + 1 < argc)
      size = std::strtoull(argv[++i], nullptr, 10) << 20;
    else
      folder = arg;
  }
  fs::create_directories(folder);
  const std::string suffix = "-" + std::to_string(size >> 20) + "MB";
  std::vector<std::pair<std::string, fs::path>> files = {
      {"log lines", Made(folder / ("propose-log" + suffix + ".log"), size, LogLines)},
      {"one line", Made(folder / ("propose-one-line" + suffix + ".txt"), size, OneLine)},
      {"binary", Made(folder / ("propose-binary" + suffix + ".bin"), size, Binary)},
  };
  const fs::path gz = folder / ("propose-log" + suffix + ".log.gz");
  if (!fs::exists(gz)) {
    // The first 64 MiB of the log, compressed: enough that the sample never reaches its end.
    std::ifstream in(files[0].second, std::ios::binary);
    std::string head(std::size_t{64} << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(gz, std::ios::binary)
        << skerrivel::testing::Compressed(skerrivel::Compression::kGzip, head);
  }
  files.emplace_back("gzip log", gz);
  std::printf("%-10s %10s %12s %12s  %s\n", "file", "MB", "cold ms", "warm ms", "outcome");
  for (const auto& [name, path] : files) {
    std::vector<double> cold;
    std::vector<double> warm;
    std::string what;
    // Cold and warm alternate, a round of each at a time.
    for (int r = 0; r < rounds; ++r) {
      DropFromCache(path);
      cold.push_back(ProposeOnce(path).milliseconds);
      const Timed timed = ProposeOnce(path);
      warm.push_back(timed.milliseconds);
      what = timed.what;
    }
    std::printf("%-10s %10.0f %12.1f %12.1f  %s\n", name.c_str(),
                static_cast<double>(fs::file_size(path)) / (1 << 20), Median(cold), Median(warm),
                what.c_str());
  }
  return 0;
}
