// A cancel at any stage of a long grouped pick-up, or of a CSV export, ends the run promptly with
// no result: measured from the cancel to the return, by which every thread the run started has
// ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/report/csv_report.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder_test.h"

namespace skerrivel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far above the few milliseconds a cancel takes (also on a busy machine), far below the seconds
// an ignored one costs. ThreadSanitizer slows every memory access several times over, the
// whole run as much, so there a cancel ignored early in the run still costs far more than this.
#if defined(__SANITIZE_THREAD__)
constexpr auto kPromptly = milliseconds(4000);
#else
constexpr auto kPromptly = milliseconds(1000);
#endif

// Many distinct groups, so that the parts' tables are large and merging them takes a while.
const std::string& ManyGroupsText() {
  static const std::string text = [] {
    std::string t;
    char line[64];
    for (int i = 0; t.size() < (std::size_t{6} << 20); ++i) {
      std::snprintf(line, sizeof line, "A=value-%09d;\n", i);
      t += line;
    }
    return t;
  }();
  return text;
}

// Cancels once: when a trigger seen by the progress callback fires, or when another thread says
// so; remembers when.
class Cancel {
 public:
  void Now() {
    at_ = Clock::now();
    requested_.store(true);
  }
  bool requested() const { return requested_.load(); }
  Clock::time_point at() const { return at_; }

 private:
  std::atomic<bool> requested_{false};
  Clock::time_point at_{};
};

struct Stage {
  const char* name;
  // Decides from a progress call (bytes done, total, calls so far) whether to cancel now.
  std::function<bool(std::uint64_t, std::uint64_t, int)> trigger;
};

class CancelTest : public testing::ScratchFolderTest {
 protected:
  static constexpr int kParts = 2;

  // A grouped run in parts over two threads, cancelled as trigger or afterMs says.
  static PickUpOutcome Run(ResultTable& table, Cancel& cancel,
                           const std::function<bool(std::uint64_t, std::uint64_t, int)>& trigger,
                           std::optional<milliseconds> after = std::nullopt) {
    const Rule rule = testing::MakeRule({{"A=", ";"}});
    SearchConditions conditions;
    conditions.group[KeyIndex{0}] = 1;
    conditions.minGroup = "1";
    table = ResultTable(TableColumns(rule, conditions, CodePage()));
    testing::MemorySource source(ManyGroupsText(), {.readSizes = {1 << 20}});
    std::vector<std::uint64_t> cuts;
    for (int p = 1; p < kParts; ++p)
      cuts.push_back(ManyGroupsText().size() * static_cast<std::size_t>(p) / kParts);
    int calls = 0;
    const auto progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) {
      ++calls;
      if (!cancel.requested() && trigger && trigger(done, total.value_or(0), calls))
        cancel.Now();
      return !cancel.requested();
    };
    std::thread timer;
    if (after) {
      timer = std::thread([&cancel, after] {
        std::this_thread::sleep_for(*after);
        cancel.Now();
      });
    }
    PickUpOutcome outcome =
        ScanRecordsInParts(source, rule, conditions, CodePage(), table, cuts, 2, progress);
    if (timer.joinable())
      timer.join();
    return outcome;
  }
};

TEST_F(CancelTest, PickUpStopsPromptlyAtEveryStage) {
  const Stage stages[] = {
      {"early in the scan",
       [](std::uint64_t done, std::uint64_t total, int) { return done > total / 10; }},
      {"late in the scan",
       [](std::uint64_t done, std::uint64_t total, int) { return done > total * 8 / 10; }},
      // Once about every byte is read (the parts' counts overlap a little where they meet), what is
      // left is joining the parts and merging their groups.
      {"joining the parts",
       [](std::uint64_t done, std::uint64_t total, int) { return done + (1 << 20) >= total; }},
      {"merging the groups",
       [first = 0](std::uint64_t done, std::uint64_t total, int calls) mutable {
         if (done + (1 << 20) < total)
           return false;
         if (first == 0)
           first = calls;
         return calls >= first + 3;
       }},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    ResultTable table;
    Cancel cancel;
    const PickUpOutcome outcome = Run(table, cancel, stage.trigger);
    const auto returned = Clock::now();
    ASSERT_TRUE(cancel.requested()) << "the stage was never reached";
    EXPECT_EQ(outcome.status, RunStatus::kCancelled);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_LT(returned - cancel.at(), kPromptly)
        << std::chrono::duration_cast<milliseconds>(returned - cancel.at()).count() << " ms";
  }
}

// A cancel from another thread, as the window's button gives it, at moments spread over the run.
TEST_F(CancelTest, PickUpStopsPromptlyWhenCancelledFromOutside) {
  ResultTable whole;
  Cancel never;
  const auto start = Clock::now();
  ASSERT_EQ(Run(whole, never, {}).status, RunStatus::kDone);
  const auto duration = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  ASSERT_GT(whole.RowCount(), 300000u);
  for (const int percent : {10, 50, 90}) {
    SCOPED_TRACE(percent);
    ResultTable table;
    Cancel cancel;
    const PickUpOutcome outcome = Run(table, cancel, {}, duration * percent / 100);
    const auto returned = Clock::now();
    if (outcome.status == RunStatus::kDone) {
      // The machine ran this one faster: the cancel came after the end. A whole result, then.
      EXPECT_EQ(table.RowCount(), whole.RowCount());
      continue;
    }
    EXPECT_EQ(outcome.status, RunStatus::kCancelled);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_LT(returned - cancel.at(), kPromptly)
        << std::chrono::duration_cast<milliseconds>(returned - cancel.at()).count() << " ms";
  }
}

TEST_F(CancelTest, CsvExportStopsPromptlyAndKeepsTheOldReport) {
  ResultTable table;
  Cancel never;
  ASSERT_EQ(Run(table, never, {}).status, RunStatus::kDone);
  const std::filesystem::path report = folder() / "report.csv";
  WriteBytes(report, "old");
  for (const int cancelAtCall : {1, 10}) {
    SCOPED_TRACE(cancelAtCall);
    Cancel cancel;
    int calls = 0;
    const RunOutcome outcome = WriteCsvReport(table, CsvOptions{}, report,
                                              [&](std::uint64_t, std::optional<std::uint64_t>) {
                                                if (++calls == cancelAtCall)
                                                  cancel.Now();
                                                return !cancel.requested();
                                              });
    const auto returned = Clock::now();
    EXPECT_EQ(outcome.status, RunStatus::kCancelled);
    EXPECT_LT(returned - cancel.at(), kPromptly);
    EXPECT_EQ(ReadBytes(report), "old");
    EXPECT_EQ(Listing(), "report.csv ");
  }
}

}  // namespace
}  // namespace skerrivel
