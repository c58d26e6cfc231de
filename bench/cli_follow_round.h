// The batch command following a growing log, measured from outside: the command runs as a child
// process while a writer thread appends to its file, and is ended by SIGINT as a user would.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace skerrivel::bench {

struct CliFollowOptions {
  std::filesystem::path program;  // skerrivel-cli
  bool grouped = true;            // on host and status, the report rewritten in a file
  std::uint64_t rate = 200000;    // lines per second
  double seconds = 10;
};

struct CliRun {
  double cpu = 0;  // the child's user and system time
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  // Row by row: from a batch written to its rows on the command's standard output.
  double medianLag = 0;
  double maxLag = 0;
  // What the command wrote: the rows (ungrouped) or the last report (grouped).
  std::string output;
};

// Follows a file at path that the writer fills, until everything written has come out (rows) or
// a snapshot after the writer's end is due (grouped), then SIGINT. Ends the process on failure.
CliRun FollowWithCli(const std::filesystem::path& path, const CliFollowOptions& options);

// The same command once over the finished file.
CliRun CliOnce(const std::filesystem::path& path, const CliFollowOptions& options);

// Processor time of the command following the finished file while nobody writes it, over the
// time given (after it has read what is there).
double CliIdleCpu(const std::filesystem::path& path, const CliFollowOptions& options,
                  double seconds);

}  // namespace skerrivel::bench
