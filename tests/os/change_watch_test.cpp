// Waiting for changes: each change of a watched file or of its name wakes a wait and is told for
// its path only; other files in the folder never wake it; a file renamed away is still heard; a
// close after writing is told; a wake is never lost; a folder that cannot be watched is polled.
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
using Paths = std::vector<std::size_t>;

constexpr std::chrono::milliseconds kLong{10000};
// Long enough for an event that was made to have arrived: the kernel queues it before the
// call that made it returns.
constexpr std::chrono::milliseconds kShort{30};

// Every change to the file or its name wakes a wait and is told for its own path, not for the
// other file watched in the same folder.
TEST(ChangeWatchTest, ChangesAreToldForTheirPathOnly) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& watched)> change;
  };
  const Case cases[] = {
      {"appended", [](const fs::path& p) { testing::AppendBytes(p, "more"); }},
      {"truncated", [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"deleted", [](const fs::path& p) { fs::remove(p); }},
      {"renamed away", [](const fs::path& p) { fs::rename(p, fs::path(p) += ".1"); }},
      {"replaced by a rename",
       [](const fs::path& p) {
         testing::WriteBytes(fs::path(p) += ".new", "x");
         fs::rename(fs::path(p) += ".new", p);
       }},
      {"created",
       [](const fs::path& p) {
         fs::remove(p);
         testing::WriteBytes(p, "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const fs::path other = folder.Write("other.log", "text");
    const fs::path watched = folder.Write("app.log", "text");
    ChangeWatch watch;
    ASSERT_EQ(watch.Watch(other.string()), 0u);
    ASSERT_GE(watch.WatchFile(0), 0);
    ASSERT_EQ(watch.Watch(watched.string()), 1u);
    ASSERT_GE(watch.WatchFile(1), 0);
    ASSERT_FALSE(watch.polling());
    EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
    c.change(watched);
    EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
    EXPECT_EQ(watch.TakeChanged(), Paths{1});
    EXPECT_EQ(watch.TakeChanged(), Paths{});  // each once
  }
}

// A follower of one file is not woken by the files beside it being written, created or renamed.
TEST(ChangeWatchTest, OtherFilesInTheFolderNeverWakeAWait) {
  ScratchFolder folder;
  const fs::path neighbour = folder.Write("noisy.log", "");
  ChangeWatch watch;
  watch.Watch(folder.Write("app.log", "").string());
  ASSERT_GE(watch.WatchFile(0), 0);
  for (int i = 0; i < 100; ++i)
    testing::AppendBytes(neighbour, "line\n");
  folder.Write("noisy.log.1", "x");
  fs::rename(folder.path() / "noisy.log.1", folder.path() / "noisy.log.2");
  EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
  EXPECT_EQ(watch.TakeChanged(), Paths{});
}

// The file is heard by its own watch under whatever name it has, until it is forgotten; a close
// after writing is told once.
TEST(ChangeWatchTest, FileRenamedAwayIsStillHeardUntilForgotten) {
  ScratchFolder folder;
  const fs::path log = folder.Write("app.log", "");
  ChangeWatch watch;
  watch.Watch(log.string());
  const int file = watch.WatchFile(0);
  ASSERT_GE(file, 0);
  fs::rename(log, folder.path() / "app.log.1");
  EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
  EXPECT_EQ(watch.TakeChanged(), Paths{0});
  EXPECT_FALSE(watch.TakeClosedAfterWriting(file));
  testing::AppendBytes(folder.path() / "app.log.1", "late\n");  // opened, written, closed
  EXPECT_EQ(watch.Wait(kLong), Woken::kChange);
  EXPECT_EQ(watch.TakeChanged(), Paths{0});
  EXPECT_TRUE(watch.TakeClosedAfterWriting(file));
  EXPECT_FALSE(watch.TakeClosedAfterWriting(file));
  watch.ForgetFile(file, 0);
  testing::AppendBytes(folder.path() / "app.log.1", "later\n");
  EXPECT_EQ(watch.Wait(kShort), Woken::kTimeout);
  EXPECT_EQ(watch.TakeChanged(), Paths{});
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
  watch.Watch(folder.Write("app.log", "").string());
  watch.Watch((folder.path() / "missing" / "app.log").string());
  EXPECT_TRUE(watch.polling());
  // A poll reports a possible change of every path however long the caller would wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(watch.Wait(std::chrono::milliseconds(20)), Woken::kChange);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLong);
  EXPECT_EQ(watch.TakeChanged(), (Paths{0, 1}));
}

}  // namespace
}  // namespace skerrivel::os
