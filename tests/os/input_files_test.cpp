// What an open reads: a folder's regular files only, every named file, each file
// once, oldest first and equal times by name.
#include "os/input_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/scratch_folder_test.h"
#include "tests/os/denied_permission.h"

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;

// A file with the given modification time in seconds.
std::string File(const fs::path& path, long seconds) {
  EXPECT_TRUE(WriteBytes(path, "id:1\n")) << path;
  // The first entry is the access time and the second the modification time. They are set after
  // the writing, which would otherwise leave the present time on the file.
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  EXPECT_EQ(::utimes(path.c_str(), times), 0) << path;
  return path.string();
}

class InputFilesTest : public ScratchFolderTest {
 protected:
  std::string Path(const std::string& name) const { return (folder() / name).string(); }
};

TEST_F(InputFilesTest, AFolderGivesItsRegularFilesOnly) {
  struct Case {
    const char* name;
    // Gets the full path to make, in a folder logs that exists already and holds nothing else.
    std::function<void(const fs::path&)> make;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"a plain file", [](const fs::path& p) { File(p, 100); }, true},
      {"a hidden file", [](const fs::path& p) { File(p, 100); }, false},
      {"a subfolder",
       [](const fs::path& p) {
         // The file inside shows that a subfolder is neither given itself nor entered unless asked
         // for.
         fs::create_directory(p);
         File(p / "inner.log", 100);
       },
       false},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"a broken link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); },
       false},
      {"a link to a file",
       [](const fs::path& p) {
         // The target lies beside logs and not in it, so the listing can reach it through the link
         // only and must give the link's path.
         fs::create_directory(p.parent_path().parent_path() / "elsewhere");
         const fs::path target = p.parent_path().parent_path() / "elsewhere" / "target.log";
         File(target, 100);
         fs::create_symlink(target, p);
       },
       true},
      {"a link to a folder", [](const fs::path& p) { fs::create_directory_symlink("/", p); },
       false},
      // The run names it and its cause; the listing keeps it.
      {"an unreadable file",
       [](const fs::path& p) {
         File(p, 100);
         // Listing needs the file's kind and time, which can be had without permission to read it,
         // so the result is the same for root and for other users.
         fs::permissions(p, fs::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that nothing made by one case can show up in the listing of
    // another.
    const fs::path base = folder() / c.name;
    fs::create_directories(base / "logs");
    // Only the hidden case needs a name with a dot in front. One side is made a std::string so
    // that the texts are compared and not two pointers.
    const std::string name = c.name == std::string("a hidden file") ? ".hidden" : "entry";
    c.make(base / "logs" / name);
    const std::vector<std::string> listed = ListInputFiles({(base / "logs").string()});
    if (c.listed)
      EXPECT_EQ(listed, std::vector<std::string>{(base / "logs" / name).string()});
    else
      EXPECT_EQ(listed, std::vector<std::string>{});
  }
}

// By name alone app.log would come before app.log.1 and both before b.log. By time the two files
// at 500 come first, a before b although b was made first, then 1000, 2000 and 3000.
TEST_F(InputFilesTest, OldestFirstAndEqualTimesByName) {
  fs::create_directory(folder() / "logs");
  const std::string current = File(folder() / "logs" / "app.log", 3000);
  const std::string first = File(folder() / "logs" / "app.log.1", 2000);
  const std::string second = File(folder() / "logs" / "app.log.2.gz", 1000);
  const std::string tieB = File(folder() / "logs" / "b.log", 500);
  const std::string tieA = File(folder() / "logs" / "a.log", 500);
  EXPECT_EQ(ListInputFiles({(folder() / "logs").string()}),
            (std::vector<std::string>{tieA, tieB, second, first, current}));
  // A folder named with a slash at its end gives the same paths.
  EXPECT_EQ(ListInputFiles({(folder() / "logs").string() + "/"}),
            (std::vector<std::string>{tieA, tieB, second, first, current}));
}

// The folder's place among the arguments does not count: its file at 200 falls between the named
// ones at 100 and 300, which are given newest first.
TEST_F(InputFilesTest, NamedFilesAndFoldersAreOrderedTogether) {
  fs::create_directory(folder() / "logs");
  const std::string inFolder = File(folder() / "logs" / "x.log", 200);
  const std::string namedNew = File(folder() / "new.log", 300);
  const std::string namedOld = File(folder() / "old.log", 100);
  EXPECT_EQ(ListInputFiles({namedNew, (folder() / "logs").string(), namedOld}),
            (std::vector<std::string>{namedOld, inFolder, namedNew}));
}

TEST_F(InputFilesTest, NamedPathsThatAreNoFolderAreKeptForTheRunToReport) {
  const std::string missing = Path("missing.log");
  const std::string fifo = Path("named.fifo");
  // The FIFO keeps the time of its making, far later than the 100 and 200 set below, so hidden
  // must come first whatever place the other two take.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string hidden = File(folder() / ".hidden.log", 100);
  const std::string plain = File(folder() / "plain.log", 200);
  // Named on purpose, a hidden file is read; a path without a time comes last.
  EXPECT_EQ(ListInputFiles({missing, plain, hidden, fifo}).front(), hidden);
  const std::vector<std::string> listed = ListInputFiles({missing, plain, hidden});
  EXPECT_EQ(listed, (std::vector<std::string>{hidden, plain, missing}));
  // The same kind of file that is left out of a folder's listing is kept when it is named itself.
  const std::vector<std::string> withFifo = ListInputFiles({fifo});
  EXPECT_EQ(withFifo, std::vector<std::string>{fifo});
}

TEST_F(InputFilesTest, AFolderThatCannotBeListedIsKeptForTheRunToReport) {
  fs::create_directory(folder() / "closed");
  // At 100 this file would come before open.log, so a listing that got into the folder would show
  // at once in the result.
  File(folder() / "closed" / "inside.log", 100);
  const std::string closed = Path("closed");
  const std::string open = File(folder() / "open.log", 200);
  for (const DenialWay way : DenialWays()) {
    SCOPED_TRACE(NameOf(way));
    std::vector<std::string> listed;
    {
      // Denied for this block only: the permission is back before the results are compared and
      // before the next way begins. Changing a mode leaves the modification time alone, so the
      // folder keeps the time it got when inside.log was made, later than the 200 of open.log.
      const DeniedPermission denied(way, {.unreadable = {closed}}, closed, fs::perms::none);
      listed = ListInputFiles({closed, open});
    }
    // The folder in its place by its own time, the newest here.
    EXPECT_EQ(listed, (std::vector<std::string>{open, closed}));
  }
}

TEST_F(InputFilesTest, AFileReachedTwiceIsReadOnceUnderItsFirstName) {
  fs::create_directory(folder() / "logs");
  const std::string inFolder = File(folder() / "logs" / "app.log", 100);
  const std::string other = File(folder() / "logs" / "other.log", 200);
  fs::create_symlink(inFolder, folder() / "link.log");
  // app.log is reached four times here: by name, through the folder, through the link and by name
  // again. It is given once, under the name that came first.
  EXPECT_EQ(ListInputFiles({inFolder, (folder() / "logs").string(), Path("link.log"), inFolder}),
            (std::vector<std::string>{inFolder, other}));
  // With the link named first its path is the one kept, and it is ordered by the time of the file
  // it leads to: 100, before the 200 of other.log.
  EXPECT_EQ(ListInputFiles({Path("link.log"), (folder() / "logs").string()}),
            (std::vector<std::string>{Path("link.log"), other}));
  // A missing file cannot be recognised by what is on the disk, yet the same path given twice is
  // still kept only once.
  EXPECT_EQ(ListInputFiles({Path("gone.log"), Path("gone.log")}),
            std::vector<std::string>{Path("gone.log")});
}

TEST_F(InputFilesTest, AnEmptyOrHiddenOnlyFolderGivesNothing) {
  fs::create_directory(folder() / "empty");
  EXPECT_TRUE(ListInputFiles({(folder() / "empty").string()}).empty());
  // The folder is no longer empty, but a hidden file counts for nothing in a listing.
  File(folder() / "empty" / ".only-hidden", 100);
  EXPECT_TRUE(ListInputFiles({(folder() / "empty").string()}).empty());
}

// Files from every depth go into one order by time: b.log at 100, then the two at 200 by path,
// with logs/a.log before logs/b/deep/d.log, then top.log at 300.
TEST_F(InputFilesTest, SubfoldersWhenIncludedAtEveryDepthEachOnce) {
  fs::create_directories(folder() / "logs" / "b" / "deep");
  fs::create_directories(folder() / "logs" / ".hidden");
  const std::string top = File(folder() / "logs" / "top.log", 300);
  const std::string inB = File(folder() / "logs" / "b" / "b.log", 100);
  const std::string deep = File(folder() / "logs" / "b" / "deep" / "d.log", 200);
  const std::string tie = File(folder() / "logs" / "a.log", 200);
  // At 50 this would be the very first path if hidden folders were entered.
  File(folder() / "logs" / ".hidden" / "h.log", 50);
  // A link back up would list the tree again and again.
  fs::create_directory_symlink(folder() / "logs", folder() / "logs" / "b" / "up");
  const std::string logs = (folder() / "logs").string();
  EXPECT_EQ(ListInputFiles({logs}, Subfolders::kIncluded),
            (std::vector<std::string>{inB, tie, deep, top}));
  // Without the second argument only the files directly in the folder are given.
  EXPECT_EQ(ListInputFiles({logs}), (std::vector<std::string>{tie, top}));
}

// A link to a folder counts as a folder when it is named, although a link met while listing is not
// entered. A missing path is simply no folder.
TEST_F(InputFilesTest, IsFolderFollowsLinks) {
  fs::create_directory(folder() / "dir");
  fs::create_directory_symlink(folder() / "dir", folder() / "dirlink");
  const std::string file = File(folder() / "file", 100);
  EXPECT_TRUE(IsFolder(Path("dir")));
  EXPECT_TRUE(IsFolder(Path("dirlink")));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_FALSE(IsFolder(Path("missing")));
}

}  // namespace
}  // namespace skerrivel::testing
