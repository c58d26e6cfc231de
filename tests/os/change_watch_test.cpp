// Waiting for changes: the watched name's changes wake a wait, other names' do not unless asked
// for, a wake is never lost, and a folder that cannot be watched is polled.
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

TEST(ChangeWatchTest, WatchedNameChangesWakeAWait) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& watched)> change;
  };
  const Case cases[] = {
      {"appended", [](const fs::path& p) { testing::WriteBytes(p, "more"); }},
      {"truncated", [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"deleted", [](const fs::path& p) { fs::remove(p); }},
      {"renamed away", [](const fs::path& p) { fs::rename(p, fs::path(p) += ".1"); }},
      {"replaced by a rename",
       [](const fs::path& p) {
         testing::WriteBytes(fs::path(p) += ".new", "x");
         fs::rename(fs::path(p) += ".new", p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const fs::path watched = folder.Write("app.log", "text");
    ChangeWatch watch;
    watch.Watch(watched.string());
    ASSERT_FALSE(watch.polling());
    EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
    c.change(watched);
    EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
  }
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
