// Google Benchmark cases for the engine: scan, grouping, sorting and CSV building at sizes 1x, 4x
// and 16x, so that the reported complexity shows linear (and n log n for sorting) growth.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/log_lines.h"
#include "engine/report/csv_report.h"
#include "engine/scan/pick_up.h"
#include "engine/table/result_table.h"
#include "engine/table/table_order.h"
#include "tests/kit/memory_source.h"

namespace skerrivel::bench {
namespace {

constexpr std::int64_t kOneX = 100000;  // records

const std::string& Log(LogVariant variant, std::int64_t records) {
  static std::map<std::pair<LogVariant, std::int64_t>, std::string> cache;
  auto& text = cache[{variant, records}];
  if (text.empty())
    text = MakeLog(variant, static_cast<std::uint64_t>(records));
  return text;
}

SearchConditions GroupOnHostAndStatus() {
  SearchConditions conditions;
  conditions.group[KeyIndex{1}] = 1;
  conditions.group[KeyIndex{2}] = 1;
  return conditions;
}

// One pass, or eight parts at once on two threads.
ResultTable PickUp(const std::string& text, LogVariant variant, const SearchConditions& conditions,
                   bool inParts = false) {
  const Rule rule = LogRule(variant);
  const CodePage codePage;
  ResultTable table(TableColumns(rule, conditions, codePage));
  // Readers from an offset only when reading in parts: given them, a one-pass run would cut the
  // text itself.
  testing::MemorySource source = testing::MemorySource::Over(text, {.positionedReaders = inParts});
  if (inParts) {
    constexpr std::size_t kParts = 8;
    std::vector<std::uint64_t> cuts;
    for (std::size_t i = 1; i < kParts; ++i)
      cuts.push_back(text.size() / kParts * i);
    ScanRecordsInParts(source, rule, conditions, codePage, table, cuts, 2);
  } else {
    ScanRecords(source, rule, conditions, codePage, table);
  }
  return table;
}

void ScanCase(benchmark::State& state, LogVariant variant, bool grouped, bool inParts = false) {
  const std::string& text = Log(variant, state.range(0));
  const SearchConditions conditions = grouped ? GroupOnHostAndStatus() : SearchConditions{};
  std::size_t rows = 0;
  std::size_t memory = 0;
  for (auto _ : state) {
    ResultTable table = PickUp(text, variant, conditions, inParts);
    rows = table.RowCount();
    memory = table.MemoryBytes();
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["table_bytes_per_row"] =
      rows == 0 ? 0.0 : static_cast<double>(memory) / static_cast<double>(rows);
}

void BM_Scan(benchmark::State& state) {
  ScanCase(state, LogVariant::kPlain, false);
}
void BM_ScanShiftJis(benchmark::State& state) {
  ScanCase(state, LogVariant::kShiftJis, false);
}
void BM_ScanMultiLine(benchmark::State& state) {
  ScanCase(state, LogVariant::kMultiLine, false);
}
void BM_ScanGrouped(benchmark::State& state) {
  ScanCase(state, LogVariant::kPlain, true);
}
// Both cores, timed by the clock: the CPU column counts the calling thread only.
void BM_ScanInParts(benchmark::State& state) {
  ScanCase(state, LogVariant::kPlain, false, true);
}
void BM_ScanGroupedInParts(benchmark::State& state) {
  ScanCase(state, LogVariant::kPlain, true, true);
}

// Sorts a fresh copy of the table each time (first sorted by sortedFirst, when given); the copy and
// that first sort are not timed.
void SortCase(benchmark::State& state, int column, int sortedFirst = 0) {
  const ResultTable original =
      PickUp(Log(LogVariant::kPlain, state.range(0)), LogVariant::kPlain, SearchConditions{});
  bool descending = false;
  for (auto _ : state) {
    state.PauseTiming();
    ResultTable table =
        PickUp(Log(LogVariant::kPlain, state.range(0)), LogVariant::kPlain, SearchConditions{});
    if (sortedFirst != 0)
      TableOrder(table).SortRows(sortedFirst, true);
    state.ResumeTiming();
    TableOrder(table).SortRows(column, descending);
    descending = !descending;
    benchmark::DoNotOptimize(table.itemData(0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(original.RowCount()));
  state.SetComplexityN(state.range(0));
}

void BM_SortByUser(benchmark::State& state) {
  SortCase(state, 1);
}
void BM_SortByPath(benchmark::State& state) {
  SortCase(state, 4);
}
// Rows no longer where they were stored, as after a click on another column.
void BM_SortByPathAfterUser(benchmark::State& state) {
  SortCase(state, 4, 1);
}

void BM_CsvReport(benchmark::State& state) {
  const ResultTable table =
      PickUp(Log(LogVariant::kPlain, state.range(0)), LogVariant::kPlain, SearchConditions{});
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    const RunOutcome outcome = WriteCsvReportToDescriptor(table, CsvOptions{}, devNull, "null");
    benchmark::DoNotOptimize(outcome.status);
  }
  ::close(devNull);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.RowCount()));
  state.SetComplexityN(state.range(0));
}

#define SKERRIVEL_SIZES(name, complexity) \
  BENCHMARK(name)                         \
      ->Arg(kOneX)                        \
      ->Arg(4 * kOneX)                    \
      ->Arg(16 * kOneX)                   \
      ->Unit(benchmark::kMillisecond)     \
      ->Complexity(complexity)

SKERRIVEL_SIZES(BM_Scan, benchmark::oN);
SKERRIVEL_SIZES(BM_ScanShiftJis, benchmark::oN);
SKERRIVEL_SIZES(BM_ScanMultiLine, benchmark::oN);
SKERRIVEL_SIZES(BM_ScanGrouped, benchmark::oN);
SKERRIVEL_SIZES(BM_ScanInParts, benchmark::oN)->UseRealTime();
SKERRIVEL_SIZES(BM_ScanGroupedInParts, benchmark::oN)->UseRealTime();
SKERRIVEL_SIZES(BM_SortByUser, benchmark::oNLogN);
SKERRIVEL_SIZES(BM_SortByPath, benchmark::oNLogN);
SKERRIVEL_SIZES(BM_SortByPathAfterUser, benchmark::oNLogN);
SKERRIVEL_SIZES(BM_CsvReport, benchmark::oN);

}  // namespace
}  // namespace skerrivel::bench

BENCHMARK_MAIN();
