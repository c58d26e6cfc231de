// skerrivel-follow-bench: the cost of following a growing log. A writer thread appends log lines
// at a steady rate while the engine's follower (or the batch command, --cli) keeps up; its
// processor time is compared with one pick-up of the same bytes (rounds: follow, pick-up, follow,
// pick-up ...), and the processor time of an idle follower is measured over a while.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cli_follow_round.h"
#include "bench/log_appender.h"
#include "bench/log_lines.h"
#include "engine/scan/follower.h"
#include "engine/scan/pick_up_inputs.h"
#include "engine/table/table_reuse.h"
#include "tests/kit/rows.h"

namespace skerrivel::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  std::uint64_t rate = 200000;  // lines per second
  double seconds = 30;
  double idleSeconds = 60;
  int rounds = 3;
  bool grouped = true;
  // Ungrouped, the rows are taken from the table at most this often (the batch command's row
  // stream: 100 ms); the follower steps at each change whatever it is.
  std::chrono::milliseconds pace{0};
  fs::path folder = fs::temp_directory_path();
  fs::path cli;  // skerrivel-cli, to measure it instead of the engine's follower
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The rule, conditions and an empty table for them: grouped on host and status, or not.
struct Setup {
  Rule rule = LogRule(LogVariant::kPlain);
  SearchConditions conditions;
  CodePage codePage;
  ResultTable table;

  explicit Setup(bool grouped) {
    conditions.group[KeyIndex{1}] = grouped ? 1 : 0;
    conditions.group[KeyIndex{2}] = grouped ? 1 : 0;
    table = ResultTable(TableColumns(rule, conditions, codePage));
  }
};

struct FollowRound {
  double cpu = 0;        // the follower's thread
  double medianLag = 0;  // from a batch written to its bytes read, seconds
  double maxLag = 0;
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  testing::RowList rows;
};

FollowRound Follow(const fs::path& path, const Options& options) {
  Setup setup(options.grouped);
  ResultTable& table = setup.table;
  fs::remove(path);
  ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  Follower follower({{path.string(), 0}}, setup.rule, setup.conditions, setup.codePage, table);
  std::vector<WrittenMark> read;
  FollowRound round;
  const double cpuBefore = ThreadCpuSeconds();
  {
    LogAppender writer(path, options.rate, options.seconds);
    std::uint64_t total = 0;
    auto handedOver = Clock::now();
    while (!writer.done() || total < writer.bytes()) {
      follower.Wait(std::chrono::milliseconds(100));
      FollowStep step;
      do {
        step = follower.Step();
        total += step.bytesRead;
      } while (step.morePending);
      read.push_back({Clock::now(), total, 0});
      // Ungrouped, the rows are taken away as a stream's reader would, at most once a pace.
      if (!options.grouped && Clock::now() >= handedOver + options.pace) {
        TableReuse(table).DeleteAllRowsKeepingMemory();
        handedOver = Clock::now();
      }
    }
    follower.Finish();
    round.cpu = ThreadCpuSeconds() - cpuBefore;
    round.lines = writer.lines();
    round.bytes = writer.bytes();
    std::vector<double> lags;
    auto reader = read.begin();
    for (const WrittenMark& written : writer.marks()) {
      while (reader != read.end() && reader->bytes < written.bytes)
        ++reader;
      if (reader != read.end())
        lags.push_back(Seconds(reader->at - written.at));
    }
    round.medianLag = lags.empty() ? 0 : Median(lags);
    round.maxLag = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
  }
  if (options.grouped)
    round.rows = testing::Rows(table);
  return round;
}

// One pick-up of the file as the batch command makes it (every core); process time, and rows.
double PickUp(const fs::path& path, const Options& options, testing::RowList& rows) {
  Setup setup(options.grouped);
  ResultTable& table = setup.table;
  const double before = ProcessCpuSeconds();
  const PickUpInputsOutcome outcome =
      PickUpInputs({{path.string()}}, {}, setup.rule, setup.conditions, setup.codePage, table);
  const double cpu = ProcessCpuSeconds() - before;
  if (outcome.status != RunStatus::kDone) {
    std::fprintf(stderr, "pick-up failed: %s\n", outcome.message().c_str());
    std::exit(1);
  }
  if (options.grouped)
    rows = testing::Rows(table);
  return cpu;
}

// Thread CPU of a follower reading the whole, finished file in one go: the cost of following
// without the waits.
double FollowAtOnce(const fs::path& path, const Options& options) {
  Setup setup(options.grouped);
  const double before = ThreadCpuSeconds();
  Follower follower({{path.string(), 0}}, setup.rule, setup.conditions, setup.codePage,
                    setup.table);
  while (follower.Step().morePending) {
  }
  follower.Finish();
  return ThreadCpuSeconds() - before;
}

// Processor time of the whole process while a follower waits on a file nobody writes.
double IdleCpu(const fs::path& path, const Options& options) {
  Setup setup(options.grouped);
  Follower follower({{path.string(), 0}}, setup.rule, setup.conditions, setup.codePage,
                    setup.table);
  while (follower.Step().morePending) {
  }
  const double before = ProcessCpuSeconds();
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options.idleSeconds));
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    follower.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
    follower.Step();
  }
  return ProcessCpuSeconds() - before;
}

// The log the writer fills, one per process.
fs::path LogPath(const Options& options) {
  return options.folder / ("skerrivel-follow-bench-" + std::to_string(::getpid()));
}

// The figures of each round, for their medians: following against what it is compared with.
struct Tally {
  std::vector<double> following;
  std::vector<double> against;
  std::vector<double> ratios;
  std::vector<double> medianLags;
  double maxLag = 0;

  void Add(double followingCpu, double againstCpu, double medianLag, double roundMaxLag) {
    following.push_back(followingCpu);
    against.push_back(againstCpu);
    ratios.push_back(followingCpu / againstCpu);
    medianLags.push_back(medianLag);
    maxLag = std::max(maxLag, roundMaxLag);
  }
};

void PrintIdle(double cpu, double seconds) {
  std::printf("idle: %.4f s CPU over %.0f s = %.4f%%\n", cpu, seconds, 100.0 * cpu / seconds);
}

// The batch command following against the same command once over the finished file.
int CliRounds(const Options& options) {
  const fs::path path = LogPath(options);
  const CliFollowOptions cli{options.cli, options.grouped, options.rate, options.seconds};
  Tally tally;
  for (int round = 1; round <= options.rounds; ++round) {
    const CliRun followed = FollowWithCli(path, cli);
    const CliRun once = CliOnce(path, cli);
    if (followed.output != once.output) {
      std::fprintf(stderr, "round %d: the command wrote other %s following than once\n", round,
                   options.grouped ? "groups" : "rows");
      return 1;
    }
    std::printf(
        "round %d: %llu lines, %.0f MB; following %.3f s CPU, once %.3f s CPU, ratio %.2f; "
        "rows' lag median %.1f ms, max %.1f ms\n",
        round, static_cast<unsigned long long>(followed.lines),
        static_cast<double>(followed.bytes) / 1e6, followed.cpu, once.cpu, followed.cpu / once.cpu,
        followed.medianLag * 1e3, followed.maxLag * 1e3);
    std::fflush(stdout);
    tally.Add(followed.cpu, once.cpu, followed.medianLag, followed.maxLag);
  }
  std::printf(
      "median of %d rounds: following %.3f s CPU, once %.3f s CPU, ratio %.2f; rows' lag median "
      "%.1f ms, max over all rounds %.1f ms\n",
      options.rounds, Median(tally.following), Median(tally.against), Median(tally.ratios),
      Median(tally.medianLags) * 1e3, tally.maxLag * 1e3);
  if (options.idleSeconds > 0)
    PrintIdle(CliIdleCpu(path, cli, options.idleSeconds), options.idleSeconds);
  fs::remove(path);
  fs::remove(path.string() + ".csv");
  return 0;
}

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate" && hasValue)
      options.rate = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seconds" && hasValue)
      options.seconds = std::strtod(argv[++i], nullptr);
    else if (arg == "--idle" && hasValue)
      options.idleSeconds = std::strtod(argv[++i], nullptr);
    else if (arg == "--rounds" && hasValue)
      options.rounds = std::atoi(argv[++i]);
    else if (arg == "--pace" && hasValue)
      options.pace = std::chrono::milliseconds(std::atoi(argv[++i]));
    else if (arg == "--cli" && hasValue)
      options.cli = argv[++i];
    else if (arg == "--rows")
      options.grouped = false;
    else if (!arg.starts_with("-"))
      options.folder = arg;
    else
      return false;
  }
  return options.rate > 0 && options.seconds > 0 && options.rounds > 0;
}

}  // namespace
}  // namespace skerrivel::bench

int main(int argc, char** argv) {
  using namespace skerrivel::bench;
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fputs(
        "Usage: skerrivel-follow-bench [--rate LINES_PER_S] [--seconds S] [--idle S] "
        "[--rounds N] [--rows] [--pace MS] [--cli PROGRAM] [FOLDER]\n"
        "Follows a log written at the rate (default 200000 lines/s for 30 s, grouped on host and\n"
        "status; --rows: ungrouped) against one pick-up of the same bytes, in rounds (default 3),\n"
        "then an idle follower (default 60 s). The log is written in FOLDER (default: $TMPDIR).\n"
        "--pace: with --rows, drop the rows at most every MS (default 0: at each step).\n"
        "--cli: measure PROGRAM (skerrivel-cli) --follow as a child process, ended by SIGINT,\n"
        "against the same command once over the finished file.\n",
        stderr);
    return 2;
  }
  if (!options.cli.empty())
    return CliRounds(options);
  const fs::path path = LogPath(options);
  Tally tally;
  std::vector<double> atOnces;
  for (int round = 1; round <= options.rounds; ++round) {
    const FollowRound followed = Follow(path, options);
    skerrivel::testing::RowList rows;
    const double pickUp = PickUp(path, options, rows);
    const double atOnce = FollowAtOnce(path, options);
    if (options.grouped && skerrivel::testing::DifferingRows(rows, followed.rows) != "") {
      std::fprintf(stderr, "the follower's groups differ from the pick-up's:\n%s",
                   skerrivel::testing::DifferingRows(rows, followed.rows).c_str());
      return 1;
    }
    std::printf(
        "round %d: %llu lines, %.0f MB; follower %.3f s CPU, pick-up %.3f s CPU, ratio %.2f "
        "(follower over the whole file at once %.3f s); lag median %.1f ms, max %.1f ms\n",
        round, static_cast<unsigned long long>(followed.lines),
        static_cast<double>(followed.bytes) / 1e6, followed.cpu, pickUp, followed.cpu / pickUp,
        atOnce, followed.medianLag * 1e3, followed.maxLag * 1e3);
    std::fflush(stdout);
    tally.Add(followed.cpu, pickUp, followed.medianLag, followed.maxLag);
    atOnces.push_back(atOnce);
  }
  std::printf(
      "median of %d rounds: follower %.3f s CPU, pick-up %.3f s CPU, ratio %.2f (follower / "
      "pick-up), at once %.3f s; lag median %.1f ms, max over all rounds %.1f ms\n",
      options.rounds, Median(tally.following), Median(tally.against), Median(tally.ratios),
      Median(atOnces), Median(tally.medianLags) * 1e3, tally.maxLag * 1e3);
  if (options.idleSeconds > 0)
    PrintIdle(IdleCpu(path, options), options.idleSeconds);
  fs::remove(path);
  return 0;
}
