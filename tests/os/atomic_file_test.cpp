// AtomicFile: the target changes only at Commit, keeps its permissions and links, and never half.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "os/atomic_file.h"
#include "tests/kit/file_error_check.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/settings/file_size_limit.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// Takes AtomicFile through Open, Write and Commit and checks what the target holds and which names
// are left in its folder. A Listing of just "report.csv " shows that no temporary file stayed
// behind. The tests cover both kinds of temporary file, permissions, symbolic links and failures,
// which are told apart by their errno values. Anything prepared on disk comes before Open, since
// that is where a bad target is refused.
class AtomicFileTest : public testing::ScratchFolderTest {
 protected:
  fs::path target() const { return folder() / "report.csv"; }
};

TEST_F(AtomicFileTest, TargetUntouchedUntilCommit) {
  for (const auto kind :
       {AtomicFile::Temporary::kUnnamedWherePossible, AtomicFile::Temporary::kNamed}) {
    // The second round starts from the "new content" the first one committed, so the old text has
    // to be put back.
    WriteBytes(target(), "old");
    AtomicFile file(target(), kind);
    ASSERT_TRUE(testing::Succeeded(file.Open()));
    ASSERT_TRUE(testing::Succeeded(file.Write("new ")));
    ASSERT_TRUE(testing::Succeeded(file.Write("content")));
    EXPECT_EQ(ReadBytes(target()), "old");
    EXPECT_EQ(fs::hard_link_count(target()), 1u);
    // A named temporary file shows; an unnamed one does not, nor may it be the target itself.
    if (kind == AtomicFile::Temporary::kNamed) {
      EXPECT_NE(Listing(), "report.csv ") << "the new content must be in a file of its own";
    }
    ASSERT_TRUE(testing::Succeeded(file.Commit()));
    EXPECT_EQ(ReadBytes(target()), "new content");
    EXPECT_EQ(Listing(), "report.csv ");
  }
}

TEST_F(AtomicFileTest, DestroyedWithoutCommitLeavesNoTrace) {
  WriteBytes(target(), "old");
  {
    // The inner scope runs the destructor before the checks that follow.
    AtomicFile file(target());
    ASSERT_TRUE(testing::Succeeded(file.Open()));
    ASSERT_TRUE(testing::Succeeded(file.Write("never seen")));
  }
  EXPECT_EQ(ReadBytes(target()), "old");
  EXPECT_EQ(Listing(), "report.csv ");

  // The same for a target that did not exist: opening alone must not leave an empty file under its
  // name.
  const fs::path fresh = folder() / "fresh.csv";
  {
    AtomicFile file(fresh);
    ASSERT_TRUE(testing::Succeeded(file.Open()));
  }
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(Listing(), "report.csv ");
}

TEST_F(AtomicFileTest, KeepsPermissionsOfTheOldFile) {
  WriteBytes(target(), "old");
  // An unusual mode, so that it can only come from the old file: a new file under umask 022 would
  // get 0644.
  fs::permissions(target(), fs::perms(0604));
  AtomicFile file(target());
  ASSERT_TRUE(testing::Succeeded(file.Open()));
  ASSERT_TRUE(testing::Succeeded(file.Commit()));
  EXPECT_EQ(fs::status(target()).permissions(), fs::perms(0604));
}

TEST_F(AtomicFileTest, ReadOnlyFileIsNotReplaced) {
  WriteBytes(target(), "protected");
  fs::permissions(target(), fs::perms(0444));
  AtomicFile file(target());
  // Renaming over a file needs rights to the folder only, so the file's own read-only mode has to
  // be checked on purpose, and already at Open.
  EXPECT_EQ(file.Open().errnoValue, EACCES);
  EXPECT_EQ(ReadBytes(target()), "protected");
  EXPECT_EQ(Listing(), "report.csv ");
}

TEST_F(AtomicFileTest, NewFileFollowsUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    const fs::path path = folder() / ("new-" + std::to_string(mask));
    const mode_t previous = ::umask(mask);
    AtomicFile file(path);
    // Both results are kept and asserted only once the old umask is back: a failing ASSERT leaves
    // the function at once, and the mask holds for the whole process.
    const FileError opened = file.Open();
    const FileError committed = file.Commit();
    ::umask(previous);
    ASSERT_TRUE(testing::Succeeded(opened));
    ASSERT_TRUE(testing::Succeeded(committed));
    // The expected modes are 0644 for 022, 0600 for 077 and 0664 for 002.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~mask)) << "umask " << mask;
  }
}

TEST_F(AtomicFileTest, WritesThroughSymlinks) {
  fs::create_directory(folder() / "real");
  WriteBytes(folder() / "real" / "data.csv", "old");
  // Two links in a row: hop's text is relative to the folder it lies in, the target's is built
  // from folder(). Both must still be links after Commit, with only the file at the end changed.
  fs::create_symlink("real/data.csv", folder() / "hop");
  fs::create_symlink(folder() / "hop", target());
  AtomicFile file(target());
  ASSERT_TRUE(testing::Succeeded(file.Open()));
  ASSERT_TRUE(testing::Succeeded(file.Write("new")));
  ASSERT_TRUE(testing::Succeeded(file.Commit()));
  EXPECT_TRUE(fs::is_symlink(target()));
  EXPECT_TRUE(fs::is_symlink(folder() / "hop"));
  EXPECT_EQ(ReadBytes(folder() / "real" / "data.csv"), "new");
  EXPECT_EQ(fs::directory_iterator(folder() / "real")->path().filename(), "data.csv");
}

TEST_F(AtomicFileTest, DanglingSymlinkCreatesItsTarget) {
  fs::create_symlink("missing.csv", target());
  AtomicFile file(target());
  ASSERT_TRUE(testing::Succeeded(file.Open()));
  ASSERT_TRUE(testing::Succeeded(file.Write("made")));
  ASSERT_TRUE(testing::Succeeded(file.Commit()));
  EXPECT_TRUE(fs::is_symlink(target()));
  EXPECT_EQ(ReadBytes(folder() / "missing.csv"), "made");
}

TEST_F(AtomicFileTest, SymlinkLoopFails) {
  // The link names itself, so following it never reaches a file.
  fs::create_symlink("report.csv", target());
  AtomicFile file(target());
  EXPECT_EQ(file.Open().errnoValue, ELOOP);
}

TEST_F(AtomicFileTest, OpenFailsForAFolderOrAMissingFolder) {
  fs::create_directory(target());
  EXPECT_EQ(AtomicFile(target()).Open().errnoValue, EISDIR);
  EXPECT_EQ(AtomicFile(folder() / "no" / "report.csv").Open().errnoValue, ENOENT);
  // The refused Open must not have put a temporary file into the folder that stands at the
  // target's path.
  EXPECT_TRUE(fs::is_empty(target()));
}

// A full disk, seen as a short write followed by an error.
TEST_F(AtomicFileTest, FailedWriteKeepsOldFileAndRefusesCommit) {
  WriteBytes(target(), "old");
  AtomicFile file(target());
  ASSERT_TRUE(testing::Succeeded(file.Open()));
  FileError written;
  {
    // The limit holds for this one write: 4096 of the 10000 bytes fit, and the rest fails. It is
    // lifted at the end of the scope, so the EFBIG from the later Write and Commit has to be the
    // remembered error and not a new one.
    const testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.applied());
    written = file.Write(std::string(10000, 'x'));
  }
  EXPECT_EQ(written.errnoValue, EFBIG);
  // EFBIG gets the message for a disk that filled up during writing, with the target's path and
  // not a temporary one.
  EXPECT_EQ(FileErrorMessage(written),
            target().string() + " の書き込み中にディスクがいっぱいになりました。");
  EXPECT_EQ(file.Write("more").errnoValue, EFBIG) << "a later write must not hide the gap";
  EXPECT_EQ(file.Commit().errnoValue, EFBIG);
  EXPECT_EQ(ReadBytes(target()), "old");
  EXPECT_EQ(Listing(), "report.csv ");
}

TEST_F(AtomicFileTest, LargeOutputArrivesWhole) {
  std::string expected;
  AtomicFile file(target());
  ASSERT_TRUE(testing::Succeeded(file.Open()));
  for (int block = 0; block < 64; ++block) {
    // Each block differs from its neighbours in letter and is one byte longer than the last, so a
    // lost, repeated or swapped block shows. Together they make 16 MiB and 2016 bytes.
    const std::string bytes(256 * 1024 + block, static_cast<char>('a' + block % 26));
    ASSERT_TRUE(testing::Succeeded(file.Write(bytes)));
    expected += bytes;
  }
  ASSERT_TRUE(testing::Succeeded(file.Commit()));
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both contents on a mismatch.
  EXPECT_TRUE(ReadBytes(target()) == expected);
}

TEST_F(AtomicFileTest, WriteOrCommitWithoutOpenFails) {
  AtomicFile file(target());
  EXPECT_EQ(file.Write("x").errnoValue, EBADF);
  EXPECT_EQ(file.Commit().errnoValue, EBADF);
  // The refused calls must not have created the target either.
  EXPECT_FALSE(fs::exists(target()));
}

}  // namespace
}  // namespace skerrivel
