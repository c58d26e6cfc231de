// Waiting for changes: the watched name's changes wake a wait, writes no sooner than the caller
// asks while names change at once, other names' do not unless asked for, a wake is never lost,
// and a folder that cannot be watched is polled.
#include "os/change_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/kit/scratch_folder.h"

namespace skerrivel::os {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using Woken = ChangeWatch::Woken;

constexpr std::chrono::milliseconds kLong{10000};
// Long enough for an event that was made to have arrived: the kernel queues it before the
// call that made it returns.
constexpr std::chrono::milliseconds kShort{30};

// Every change wakes a plain wait. A wait that leaves writes for later still wakes at once for a
// name that changes, and the writes it left are reported by the next wait.
TEST(ChangeWatchTest, WatchedNameChangesWakeAWaitAndWritesMayWait) {
  struct Case {
    const char* name;
    bool write;  // not a change of names
    std::function<void(const fs::path& watched)> change;
  };
  const Case cases[] = {
      {"appended", true, [](const fs::path& p) { testing::AppendBytes(p, "more"); }},
      {"truncated", true, [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"deleted", false, [](const fs::path& p) { fs::remove(p); }},
      {"renamed away", false, [](const fs::path& p) { fs::rename(p, fs::path(p) += ".1"); }},
      {"replaced by a rename", false,
       [](const fs::path& p) {
         testing::WriteBytes(fs::path(p) += ".new", "x");
         fs::rename(fs::path(p) += ".new", p);
       }},
  };
  for (const Case& c : cases) {
    for (const bool writesLater : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (writesLater ? ", writes left for later" : ""));
      ScratchFolder folder;
      const fs::path watched = folder.Write("app.log", "text");
      ChangeWatch watch;
      watch.Watch(watched.string());
      ASSERT_FALSE(watch.polling());
      EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
      c.change(watched);
      if (!writesLater) {
        EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
        continue;
      }
      const auto never = std::chrono::steady_clock::now() + std::chrono::hours(1);
      if (c.write) {
        EXPECT_EQ(watch.Wait(kShort, never), Woken::kTimeout);
        EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
      } else {
        EXPECT_EQ(watch.Wait(kLong, never), Woken::kChange);
      }
    }
  }
}

TEST(ChangeWatchTest, WritesEndAWaitWhenTheirTimeComes) {
  ScratchFolder folder;
  const fs::path watched = folder.Write("app.log", "text");
  ChangeWatch watch;
  watch.Watch(watched.string());
  testing::AppendBytes(watched, "more");
  const auto start = std::chrono::steady_clock::now();
  const auto writesFrom = start + std::chrono::milliseconds(100);
  EXPECT_EQ(watch.Wait(kLong, writesFrom), Woken::kChange);
  EXPECT_GE(std::chrono::steady_clock::now(), writesFrom);
  // A wake is not held back with the writes.
  watch.Wake();
  EXPECT_EQ(watch.Wait(kLong, std::chrono::steady_clock::now() + std::chrono::hours(1)),
            Woken::kWake);
}

TEST(ChangeWatchTest, OtherNamesWakeOnlyWhenAskedFor) {
  ScratchFolder folder;
  ChangeWatch watch;
  watch.Watch(folder.Write("app.log", "").string());
  folder.Write("other.log", "x");
  EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
  watch.WatchEveryName(true);
  folder.Write("other.log", "y");
  EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
}

TEST(ChangeWatchTest, WakeIsNeverLost) {
  ScratchFolder folder;
  ChangeWatch watch;
  watch.Watch(folder.Write("app.log", "").string());
  watch.Wake();
  watch.Wake();
  EXPECT_EQ(watch.Wait(kLong), Woken::kWake);
  // Two wakes before one wait end that wait only.
  EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
}

TEST(ChangeWatchTest, FolderThatCannotBeWatchedIsPolled) {
  ScratchFolder folder;
  ChangeWatch watch;
  watch.Watch((folder.path() / "missing" / "app.log").string());
  EXPECT_TRUE(watch.polling());
  // A poll reports a possible change however long the caller would wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(watch.Wait(std::chrono::milliseconds(20)), Woken::kChange);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLong);
}

}  // namespace
}  // namespace skerrivel::os
