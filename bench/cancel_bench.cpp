// skerrivel-cancel-bench: how long a cancel takes to end a long run, from the cancel to the return
// (by which every thread the run started has ended), at moments spread over a grouped pick-up of
// many distinct values (scan, joining the parts, merging their groups), over a sort and over a CSV
// export of the same rows ungrouped.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/usable_cores.h"
#include "engine/report/csv_report.h"
#include "engine/scan/pick_up_inputs.h"
#include "engine/table/table_order.h"
#include "tests/kit/scan.h"

namespace skerrivel::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  std::uint64_t records = 10000000;
  int rounds = 3;
  fs::path folder = fs::temp_directory_path();
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "id=<n> value" lines, every value distinct; written once and kept for later runs.
fs::path DistinctValuesFile(const Options& options) {
  const fs::path path = options.folder / ("distinct-" + std::to_string(options.records) + ".txt");
  if (fs::exists(path))
    return path;
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    std::string chunk;
    char line[48];
    for (std::uint64_t i = 1; i <= options.records; ++i) {
      const int n =
          std::snprintf(line, sizeof line, "id=%llu value\n", static_cast<unsigned long long>(i));
      chunk.append(line, static_cast<std::size_t>(n));
      if (chunk.size() >= (std::size_t{1} << 20)) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", partial.c_str());
      std::exit(1);
    }
  }
  fs::rename(partial, path);
  return path;
}

// The rule (key 1 from "id=" to the space), grouped on key 1 or not, and a table for it.
struct Setup {
  Rule rule = testing::MakeRule({{"id=", " "}});
  SearchConditions conditions;
  CodePage codePage;
  ResultTable table;

  explicit Setup(bool grouped) {
    conditions.group[KeyIndex{0}] = grouped ? 1 : 0;
    table = ResultTable(TableColumns(rule, conditions, codePage));
  }
};

// A cancel asked for once, from another thread after a delay or from a progress call; remembers
// when.
class Cancel {
 public:
  void Now() {
    if (requested_.exchange(true))
      return;
    at_ = Clock::now();
  }
  bool requested() const { return requested_.load(); }
  Clock::time_point at() const { return at_; }

  // Asks for the cancel after delay, unless the work ended first.
  void After(Clock::duration delay) {
    timer_ = std::thread([this, delay] {
      const auto due = Clock::now() + delay;
      while (!ended_.load() && Clock::now() < due)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (!ended_.load())
        Now();
    });
  }
  void Ended() {
    ended_.store(true);
    if (timer_.joinable())
      timer_.join();
  }

 private:
  std::atomic<bool> requested_{false};
  std::atomic<bool> ended_{false};
  Clock::time_point at_{};
  std::thread timer_;
};

// One stage's cancel latencies over the rounds, in milliseconds; rounds where the work ended before
// the cancel came are counted apart.
struct Latencies {
  std::string stage;
  std::vector<double> ms;
  int finishedFirst = 0;
};

void Record(Latencies& latencies, const Cancel& cancel, bool cancelled,
            Clock::time_point returned) {
  if (!cancel.requested() || !cancelled) {
    ++latencies.finishedFirst;
    return;
  }
  latencies.ms.push_back(Milliseconds(returned - cancel.at()));
}

// A grouped pick-up of path, cancelled after delay or when trigger says so from a progress call.
// Returns whether it ended cancelled with no rows; a cancelled run with rows is a fault.
bool GroupedRun(const fs::path& path, Cancel& cancel, std::optional<Clock::duration> delay,
                const std::function<bool(std::uint64_t, std::uint64_t, int)>& trigger,
                Clock::time_point& returned) {
  Setup setup(true);
  int calls = 0;
  const ProgressKeepGoing progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) {
    ++calls;
    if (trigger && !cancel.requested() && trigger(done, total.value_or(0), calls))
      cancel.Now();
    return !cancel.requested();
  };
  if (delay)
    cancel.After(*delay);
  const PickUpInputsOutcome outcome = PickUpInputs(
      {{path.string()}}, {}, setup.rule, setup.conditions, setup.codePage, setup.table, progress);
  returned = Clock::now();
  cancel.Ended();
  if (outcome.status == RunStatus::kCancelled && setup.table.RowCount() != 0) {
    std::fprintf(stderr, "a cancelled run left %zu rows\n", setup.table.RowCount());
    std::exit(1);
  }
  return outcome.status == RunStatus::kCancelled;
}

void Print(const std::vector<Latencies>& all) {
  std::printf("%-34s %10s %10s %s\n", "cancelled", "median ms", "max ms", "rounds (ms)");
  for (const Latencies& l : all) {
    std::string rounds;
    for (const double ms : l.ms) {
      char text[32];
      std::snprintf(text, sizeof text, "%s%.1f", rounds.empty() ? "" : " ", ms);
      rounds += text;
    }
    if (l.finishedFirst > 0)
      rounds += " (" + std::to_string(l.finishedFirst) + " ended before the cancel)";
    if (l.ms.empty()) {
      std::printf("%-34s %10s %10s %s\n", l.stage.c_str(), "-", "-", rounds.c_str());
      continue;
    }
    std::printf("%-34s %10.1f %10.1f %s\n", l.stage.c_str(), Median(l.ms),
                *std::max_element(l.ms.begin(), l.ms.end()), rounds.c_str());
  }
}

int Run(const Options& options) {
  const fs::path path = DistinctValuesFile(options);
  std::printf("%llu distinct values, %.0f MB, %d rounds, %u cores\n",
              static_cast<unsigned long long>(options.records),
              static_cast<double>(fs::file_size(path)) / 1e6, options.rounds, UsableCores());

  // The whole grouped run, to place the timed cancels.
  std::vector<double> wholeMs;
  for (int r = 0; r < options.rounds; ++r) {
    Cancel never;
    Clock::time_point returned;
    const auto start = Clock::now();
    GroupedRun(path, never, std::nullopt, {}, returned);
    wholeMs.push_back(Milliseconds(returned - start));
  }
  const double whole = Median(wholeMs);
  std::printf("whole grouped run: median %.0f ms\n\n", whole);

  std::vector<Latencies> all;
  for (const int percent : {10, 30, 50, 70, 90, 97}) {
    Latencies l{"grouped run at " + std::to_string(percent) + "% of its time", {}, 0};
    for (int r = 0; r < options.rounds; ++r) {
      Cancel cancel;
      Clock::time_point returned;
      const auto delay = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double, std::milli>(whole * percent / 100));
      const bool cancelled = GroupedRun(path, cancel, delay, {}, returned);
      Record(l, cancel, cancelled, returned);
    }
    all.push_back(l);
  }
  // Once every byte is read, what is left is joining the parts and merging their groups.
  const std::pair<const char*, int> afterReading[] = {{"grouped run, all read", 0},
                                                      {"grouped run, all read + 3 calls", 3}};
  for (const auto& [stage, extraCalls] : afterReading) {
    Latencies l{stage, {}, 0};
    for (int r = 0; r < options.rounds; ++r) {
      Cancel cancel;
      Clock::time_point returned;
      int first = 0;
      const bool cancelled = GroupedRun(
          path, cancel, std::nullopt,
          [&first, extra = extraCalls](std::uint64_t done, std::uint64_t total, int calls) {
            if (total == 0 || done < total)
              return false;
            if (first == 0)
              first = calls;
            return calls >= first + extra;
          },
          returned);
      Record(l, cancel, cancelled, returned);
    }
    all.push_back(l);
  }

  // The same rows ungrouped, sorted and written out.
  Setup rows(false);
  if (PickUpInputs({{path.string()}}, {}, rows.rule, rows.conditions, rows.codePage, rows.table)
          .status != RunStatus::kDone) {
    std::fprintf(stderr, "cannot pick up %s\n", path.c_str());
    return 1;
  }
  const auto sortStart = Clock::now();
  (void)*TableOrder::SortedOrder(rows.table, 1, true);
  const double sortMs = Milliseconds(Clock::now() - sortStart);
  for (const int percent : {10, 50, 90}) {
    Latencies l{"sort at " + std::to_string(percent) + "% of its time", {}, 0};
    for (int r = 0; r < options.rounds; ++r) {
      Cancel cancel;
      cancel.After(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double, std::milli>(sortMs * percent / 100)));
      const auto order =
          TableOrder::SortedOrder(rows.table, 1, true, [&cancel] { return !cancel.requested(); });
      const auto returned = Clock::now();
      cancel.Ended();
      Record(l, cancel, !order.has_value(), returned);
    }
    all.push_back(l);
  }
  const fs::path csv = options.folder / "cancel-bench.csv";
  for (const int percent : {10, 50, 90}) {
    Latencies l{"CSV export at " + std::to_string(percent) + "% of its rows", {}, 0};
    for (int r = 0; r < options.rounds; ++r) {
      Cancel cancel;
      const RunOutcome outcome = WriteCsvReport(
          rows.table, CsvOptions{}, csv,
          [&](std::uint64_t done, std::optional<std::uint64_t> total) {
            if (!cancel.requested() && done * 100 >= *total * static_cast<std::uint64_t>(percent))
              cancel.Now();
            return !cancel.requested();
          });
      Record(l, cancel, outcome.status == RunStatus::kCancelled, Clock::now());
    }
    all.push_back(l);
  }
  std::error_code ignored;
  fs::remove(csv, ignored);
  Print(all);
  return 0;
}

}  // namespace
}  // namespace skerrivel::bench

int main(int argc, char** argv) {
  skerrivel::bench::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) {
      options.records = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (!arg.empty() && arg[0] != '-') {
      options.folder = arg;
    } else {
      std::fprintf(stderr, "usage: skerrivel-cancel-bench [--records N] [--rounds N] [FOLDER]\n");
      return 2;
    }
  }
  return skerrivel::bench::Run(options);
}
