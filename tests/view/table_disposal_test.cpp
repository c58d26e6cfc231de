// Tables freed off the window's thread are all gone before the program ends, with no crash.
#include "view/table_disposal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

// The process's mapped size: the tables keep their rows in mappings of their own.
std::size_t MappedBytes() {
  std::size_t pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t mappedBeforeTables = 0;

// Runs after the disposer has been torn down, since it was registered before the disposer existed.
void ExitWithWhetherTablesWereFreed() {
  // Every table reserves far more address space than this; thread stacks and the like fit in it.
  constexpr std::size_t kLeeway = std::size_t{1} << 30;
  ::_exit(MappedBytes() < mappedBeforeTables + kLeeway ? 0 : 3);
}

TEST(TableDisposal, TablesStillWaitingAtTheEndAreFreedBeforeTheProcessGoes) {
  std::string text;
  for (int i = 0; i < 200'000; ++i)
    text += "<" + std::to_string(i) + ">\n";
  const Rule rule = testing::MakeRule({{"<", ">"}});
  for (int round = 0; round < 3; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      mappedBeforeTables = MappedBytes();
      std::atexit(ExitWithWhetherTablesWereFreed);
      std::vector<ResultTable> tables;
      for (int t = 0; t < 4; ++t)
        tables.push_back(testing::Scan(rule, text));
      // All at once and straight to the end: the freeing is still going on when exit begins.
      for (ResultTable& table : tables)
        DisposeOffThread(std::move(table));
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round << ": tables were still held at exit";
  }
}

}  // namespace
}  // namespace skerrivel
