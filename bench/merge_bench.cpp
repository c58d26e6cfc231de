// skerrivel-merge-bench: summing 100 partial reports of 10,000 groups each with --merge, against
// one grouped run over the same logs, both through the batch command as a user runs it, rounds
// alternating; checks that both give the same report.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"

namespace skerrivel::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Together these give 50,000 records a log and 5,000,000 over all the logs. The logs are kept
// between runs, so a change here takes effect only once the old ones are deleted from the folder.
constexpr int kFiles = 100;
constexpr int kGroupsPerFile = 10000;
constexpr int kRecordsPerGroup = 5;
// Each file's groups overlap its neighbours', so the sum has groups of many sizes.
constexpr int kGroupStep = 3000;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Sorts its own copy, so the caller's list stays in round order for printing. An even count
// averages the middle two: 1, 2, 4, 9 gives 3. Needs at least one value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs skerrivel-cli in this process, its report into out; false when it did not succeed.
bool RunCli(const std::vector<std::string>& args, const fs::path& out) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::ostringstream err;
  // Messages are collected in err and shown only on failure, so a good run prints nothing between
  // the figures.
  const int status = cli::Run(args, cli::Streams{-1, fd, &err, false, false});
  ::close(fd);
  if (status != 0)
    std::cerr << "skerrivel-cli failed (" << status << "): " << err.str();
  return status == 0;
}

}  // namespace
}  // namespace skerrivel::bench

int main(int argc, char** argv) {
  using namespace skerrivel::bench;
  int rounds = 5;
  fs::path folder = fs::temp_directory_path() / "skerrivel-merge-bench";
  // Options come as name and value pairs: an unknown name is skipped along with its value, and a
  // last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds")
      rounds = std::atoi(argv[i + 1]);
    else if (option == "--folder")
      folder = argv[i + 1];
  }
  fs::create_directories(folder);
  const fs::path ini = folder / "kep.ini";
  // The temporary stream closes at the end of this statement, so the rule is complete on disk
  // before the first run reads it.
  std::ofstream(ini) << "[RULE]\nCODEPAGE=65001\nKEY1=user=\nKEY1_=~\nKEY2=act=\nKEY2_LIST=3\n";
  std::vector<std::string> logs;
  std::vector<std::string> partials;
  for (int f = 0; f < kFiles; ++f) {
    const fs::path log = folder / ("app-" + std::to_string(f) + ".log");
    logs.push_back(log.string());
    partials.push_back((folder / ("app-" + std::to_string(f) + ".partial")).string());
    if (fs::exists(log))
      continue;
    std::string text;
    char line[64];
    for (int r = 0; r < kGroupsPerFile * kRecordsPerGroup; ++r) {
      // 7919 shares no factor with 10,000, so every 10,000 records in a row visit each group of
      // the file once, in scattered order, and each group ends with 5 records. In file 1, record 2
      // gives 3000 + 15838 % 10000 = 8838. Group 0 is in file 0 alone, while group 9000 is in
      // files 0 to 3 and sums to 20 records.
      const int group = f * kGroupStep + (r * 7919) % kGroupsPerFile;
      text.append(line, static_cast<std::size_t>(
                            std::snprintf(line, sizeof line, "user=u%07d act=login\n", group)));
    }
    std::ofstream(log, std::ios::binary) << text;
  }
  // The partials are made afresh on each start, before any timing, so the merge figures leave out
  // the cost of making them.
  for (int f = 0; f < kFiles; ++f) {
    if (!RunCli({"--ini", ini.string(), "--group", "1", "--partial", "-o", partials[f], logs[f]},
                "/dev/null"))
      return 1;
  }
  // Both commands sort alike, since the two reports are later compared byte for byte.
  std::vector<std::string> merge = {"--merge", "--sort", "2:desc"};
  merge.insert(merge.end(), partials.begin(), partials.end());
  std::vector<std::string> single = {"--ini", ini.string(), "--group", "1", "--sort", "2:desc"};
  single.insert(single.end(), logs.begin(), logs.end());

  const fs::path mergedOut = folder / "merged.csv";
  const fs::path singleOut = folder / "single.csv";
  std::vector<double> mergeTimes, singleTimes;
  for (int round = 0; round < rounds; ++round) {
    // A B A B, the side that runs first alternating.
    for (int side = 0; side < 2; ++side) {
      // Round 0 merges first, round 1 runs the single command first, so neither side always gains
      // from what the other left in the caches.
      const bool merging = (side + round) % 2 == 0;
      const auto start = Clock::now();
      if (!RunCli(merging ? merge : single, merging ? mergedOut : singleOut))
        return 1;
      (merging ? mergeTimes : singleTimes).push_back(Seconds(Clock::now() - start));
    }
  }
  // Each run truncates its output, so these are the last round's reports.
  std::ifstream a(mergedOut, std::ios::binary), b(singleOut, std::ios::binary);
  const std::string merged((std::istreambuf_iterator<char>(a)), {});
  const std::string one((std::istreambuf_iterator<char>(b)), {});
  // Two empty reports would be equal too, and a file that can't be opened reads as empty, hence
  // the second test.
  if (merged != one || merged.empty()) {
    std::cerr << "the merged report differs from the single run's\n";
    return 1;
  }
  std::uintmax_t partialBytes = 0, logBytes = 0;
  for (int f = 0; f < kFiles; ++f) {
    partialBytes += fs::file_size(partials[f]);
    logBytes += fs::file_size(logs[f]);
  }
  const auto list = [](const std::vector<double>& times) {
    std::string text;
    char figure[16];
    for (const double t : times) {
      std::snprintf(figure, sizeof figure, "%.3f ", t);
      text += figure;
    }
    return text;
  };
  std::printf(
      "%d partials of %d groups (%.1f MiB), logs of %d records (%.1f MiB), %zu groups "
      "in the sum\n",
      kFiles, kGroupsPerFile, static_cast<double>(partialBytes) / 1048576.0,
      kFiles * kGroupsPerFile * kRecordsPerGroup, static_cast<double>(logBytes) / 1048576.0,
      static_cast<std::size_t>(std::count(merged.begin(), merged.end(), '\n')));
  std::printf("merge:      %s median %.3f s\n", list(mergeTimes).c_str(), Median(mergeTimes));
  std::printf("single run: %s median %.3f s\n", list(singleTimes).c_str(), Median(singleTimes));
  // Below 1, merging the ready-made partials was faster than reading the logs.
  std::printf("merge / single run: %.2f\n", Median(mergeTimes) / Median(singleTimes));
  return 0;
}
