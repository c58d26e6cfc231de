// OutputFile and AtomicFile against what a name may stand for: descriptors opened by the shell,
// files of other owners or several links, long names, planted links, a full disk and signals
// mid-write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "os/atomic_file.h"
#include "os/output_file.h"
#include "os/temporary_cleanup.h"
#include "tests/kit/file_error_check.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/os/scripted_calls.h"
#include "tests/settings/file_size_limit.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// The user and group that own nothing, for files "of somebody else".
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

class OutputFileTest : public testing::ScratchFolderTest {
 protected:
  fs::path target() const { return folder() / "report.csv"; }

  // errno of the first failure, 0 when all of bytes became the content.
  static int WriteWhole(const fs::path& path, std::string_view bytes) {
    OutputFile file(path);
    FileError error = file.Open();
    if (!error)
      error = file.Write(bytes);
    if (!error)
      error = file.Commit();
    return error.errnoValue;
  }
};

// A descriptor opened for appending, named in each way a shell user might name it: the report is
// appended to it and the file behind it is neither truncated nor replaced.
TEST_F(OutputFileTest, DescriptorNamesAreWrittenWithTheirOwnMode) {
  WriteBytes(target(), "PREVIOUS\n");
  const int fd = ::open(target().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const fs::path viaLink = folder() / "link-to-fd";
  fs::create_symlink("/dev/fd/" + std::to_string(fd), viaLink);
  const std::string names[] = {"/dev/fd/" + std::to_string(fd),
                               "/proc/self/fd/" + std::to_string(fd),
                               "/proc/thread-self/fd/" + std::to_string(fd), viaLink.string()};
  std::string expected = "PREVIOUS\n";
  struct stat before {};
  ASSERT_EQ(::stat(target().c_str(), &before), 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteWhole(name, name + "\n"), 0);
    expected += name + "\n";
    EXPECT_EQ(ReadBytes(target()), expected);
    EXPECT_GE(::fcntl(fd, F_GETFD), 0) << "the shell's descriptor stays open";
  }
  struct stat after {};
  ASSERT_EQ(::stat(target().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file must not be replaced";
  ::close(fd);
}

// /dev/stdout itself, with standard output sent to a file opened for appending.
TEST_F(OutputFileTest, StandardOutputOpenedForAppendingKeepsItsLines) {
  WriteBytes(target(), "PREVIOUS\n");
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int appended = ::open(target().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appended, 0);
  ::dup2(appended, 1);
  const int result = WriteWhole("/dev/stdout", "new\n");
  ::dup2(saved, 1);
  ::close(saved);
  ::close(appended);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(target()), "PREVIOUS\nnew\n");
}

TEST_F(OutputFileTest, ReadOnlyDescriptorIsRefused) {
  WriteBytes(target(), "PREVIOUS\n");
  const int fd = ::open(target().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteWhole("/dev/fd/" + std::to_string(fd), "new\n"), EBADF);
  ::close(fd);
  EXPECT_EQ(ReadBytes(target()), "PREVIOUS\n");
}

// Another user's file, replaced by root: still theirs, with the same group and mode; replaced
// whole (a new inode), not written over.
TEST_F(OutputFileTest, ReplacedFileKeepsOwnerGroupAndMode) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "giving a file to another user needs root";
  for (const mode_t mode : {0640, 0604, 02664}) {
    SCOPED_TRACE(mode);
    WriteBytes(target(), "old");
    ASSERT_EQ(::chown(target().c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(target().c_str(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target().c_str(), &before), 0);
    ASSERT_EQ(WriteWhole(target(), "new"), 0);
    struct stat after {};
    ASSERT_EQ(::stat(target().c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(target()), "new");
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNoGroup);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(Listing(), "report.csv ");
  }
}

// Every name of a file of several hard links sees the new content, shorter or longer than the
// old one (several chunks of the copy), in the same inode; no copy is left anywhere.
TEST_F(OutputFileTest, HardLinkedFileIsWrittenInPlace) {
  const fs::path other = folder() / "other-name.csv";
  std::string longer;
  for (int line = 0; longer.size() < (std::size_t{3} << 20); ++line)
    longer += std::to_string(line) + ",\"value\"\r\n";
  for (const std::string& report : {std::string("new"), longer, std::string()}) {
    SCOPED_TRACE(report.size());
    fs::remove(other);
    WriteBytes(target(), "old old old");
    fs::create_hard_link(target(), other);
    struct stat before {};
    ASSERT_EQ(::stat(target().c_str(), &before), 0);
    ASSERT_EQ(WriteWhole(target(), report), 0);
    EXPECT_EQ(ReadBytes(target()), report);
    EXPECT_EQ(ReadBytes(other), report);
    struct stat after {};
    ASSERT_EQ(::stat(target().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Listing(), "other-name.csv report.csv ");
  }
}

// A file of two names whose new report fails or is cut short midway: both names keep the old
// report whole, and nothing else is left in the folder.
TEST_F(OutputFileTest, HardLinkedFileKeepsItsOldReportUntilTheNewIsWhole) {
  const std::string old = "old report\n";
  const fs::path other = folder() / "other-name.csv";
  const std::string names = "other-name.csv report.csv ";
  const auto setUp = [&] {
    fs::remove(other);
    WriteBytes(target(), old);
    fs::create_hard_link(target(), other);
  };
  const auto expectOld = [&] {
    EXPECT_EQ(ReadBytes(target()), old);
    EXPECT_EQ(ReadBytes(other), old);
    EXPECT_EQ(fs::hard_link_count(target()), 2u);
    EXPECT_EQ(Listing(), names);
  };
  {
    SCOPED_TRACE("the disk fills up midway");
    setUp();
    OutputFile file(target());
    ASSERT_TRUE(testing::Succeeded(file.Open()));
    FileError written;
    {
      const testing::FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.applied());
      written = file.Write(std::string(10000, 'x'));
    }
    EXPECT_EQ(written.kind, FileErrorKind::kDiskFull);
    EXPECT_TRUE(file.Commit());
    expectOld();
  }
  {
    SCOPED_TRACE("the disk fills up while the new end is added");
    setUp();
    const std::string report(5000, 'n');
    testing::ScriptedCalls calls({.diskFreeBytes = report.size() + 100});
    OutputFile file(target());
    ASSERT_TRUE(testing::Succeeded(file.Open()));
    ASSERT_TRUE(testing::Succeeded(file.Write(report)));
    EXPECT_EQ(file.Commit().kind, FileErrorKind::kDiskFull);
    expectOld();
  }
  {
    SCOPED_TRACE("given up before Commit");
    setUp();
    {
      OutputFile file(target());
      ASSERT_TRUE(testing::Succeeded(file.Open()));
      ASSERT_TRUE(testing::Succeeded(file.Write("half a ne")));
    }
    expectOld();
  }
  {
    SCOPED_TRACE("killed midway");
    setUp();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      OutputFile file(target());
      if (file.Open() || file.Write("half a ne"))
        ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    expectOld();
  }
}

// Runs body in a child process as the user nobody and returns its exit status.
template <typename Body>
int AsNobody(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)
      ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A user's own writable file in a folder they cannot write to, and a file they may write but do
// not own in a folder they may write to: neither can be replaced by a new file keeping the owner,
// both are written in place, as ">" would.
TEST_F(OutputFileTest, FilesThatCannotBeReplacedAreWrittenInPlace) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "switching to another user needs root";
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t fileOwner;
    mode_t fileMode;
  };
  const Case cases[] = {
      {"own file, closed folder", 0755, kNobody, 0644},
      {"root's file open to all, open folder", 0777, 0, 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path inner = folder() / "inner";
    fs::create_directory(inner);
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(inner.c_str(), c.folderMode), 0);
    const fs::path file = inner / "report.csv";
    WriteBytes(file, "old old old");
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : kNoGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    EXPECT_EQ(AsNobody([&] { return WriteWhole(file, "new"); }), 0);
    EXPECT_EQ(ReadBytes(file), "new");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.fileOwner);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    fs::remove_all(inner);
  }
}

// A failure names the file as the user named it, not the file its links led to.
TEST_F(OutputFileTest, FailuresNameTheTargetAsGiven) {
  WriteBytes(folder() / "real.csv", "old");
  const fs::path link = folder() / "link.csv";
  fs::create_symlink("real.csv", link);
  const std::string diskFull = link.string() + " の書き込み中にディスクがいっぱいになりました。";
  OutputFile file(link);
  ASSERT_TRUE(testing::Succeeded(file.Open()));
  FileError written;
  {
    const testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.applied());
    written = file.Write(std::string(10000, 'x'));
  }
  EXPECT_EQ(FileErrorMessage(written), diskFull);
  EXPECT_EQ(FileErrorMessage(file.Commit()), diskFull);
  EXPECT_EQ(ReadBytes(folder() / "real.csv"), "old");

  fs::create_directory(folder() / "folder");
  const fs::path folderLink = folder() / "folder-link";
  fs::create_symlink("folder", folderLink);
  EXPECT_EQ(FileErrorMessage(OutputFile(folderLink).Open()),
            folderLink.string() + " へのアクセスは拒否されました。");
}

// The longest name a file can have still gets a temporary file of a valid name.
TEST_F(OutputFileTest, LongestNamesCanBeWritten) {
  const std::string longest(255, 'n');
  for (const auto kind :
       {AtomicFile::Temporary::kUnnamedWherePossible, AtomicFile::Temporary::kNamed}) {
    for (const bool exists : {false, true}) {
      const fs::path path = folder() / longest;
      if (exists)
        WriteBytes(path, "old");
      AtomicFile file(path, kind);
      ASSERT_TRUE(testing::Succeeded(file.Open()));
      ASSERT_TRUE(testing::Succeeded(file.Write("new")));
      ASSERT_TRUE(testing::Succeeded(file.Commit()));
      EXPECT_EQ(ReadBytes(path), "new");
      EXPECT_EQ(Listing(), longest + " ");
      fs::remove(path);
    }
  }
  for (const std::size_t length : {1u, 233u, 234u, 255u}) {
    const std::string name = TemporaryNameFor(std::string(length, 'x'), 0xabcdef);
    EXPECT_LE(name.size(), 255u) << length;
    EXPECT_EQ(name.substr(name.size() - 21), ".tmp-0000000000abcdef");
    EXPECT_EQ(name.front(), '.');
  }
}

// A link planted in a sticky folder open to all is followed only when it belongs to the one who
// writes or to the folder's owner.
TEST_F(OutputFileTest, PlantedLinksInStickyFoldersAreNotFollowed) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "planting another user's link needs root";
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"other user's link, sticky shared folder", 01777, 0, kNobody, false},
      {"own link, sticky shared folder", 01777, 0, 0, true},
      {"folder owner's link, sticky shared folder", 01777, kNobody, kNobody, true},
      {"other user's link, shared folder without sticky bit", 0777, 0, kNobody, true},
      {"other user's link, sticky folder closed to others", 01755, 0, kNobody, true},
  };
  const fs::path victim = folder() / "victim";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(victim, "precious");
    const fs::path shared = folder() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    const fs::path link = shared / "report.csv";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
    const int result = WriteWhole(link, "new");
    if (c.followed) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(ReadBytes(victim), "new");
    } else {
      EXPECT_EQ(result, EACCES);
      EXPECT_EQ(ReadBytes(victim), "precious");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove_all(shared);
  }
}

// SIGTERM while a copy goes in waits for it, then ends the process as it would have.
TEST_F(OutputFileTest, EndingSignalsWaitWhileHeld) {
  int survived[2];
  ASSERT_EQ(::pipe(survived), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    RemoveTemporariesOnSignals();
    {
      const EndingSignalsHeld held;
      ::raise(SIGTERM);
      (void)!::write(survived[1], "x", 1);
    }
    ::_exit(0);
  }
  ::close(survived[1]);
  char byte = 0;
  EXPECT_EQ(::read(survived[0], &byte, 1), 1);
  ::close(survived[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A child writing a report is ended by a signal: the temporary file goes with it, the old file
// stays. An unnamed temporary file leaves nothing even when killed outright.
TEST_F(OutputFileTest, SignalsMidWriteLeaveNoTemporaryFile) {
  struct Case {
    int signal;
    AtomicFile::Temporary kind;
  };
  const Case cases[] = {{SIGTERM, AtomicFile::Temporary::kNamed},
                        {SIGINT, AtomicFile::Temporary::kNamed},
                        {SIGHUP, AtomicFile::Temporary::kNamed},
                        {SIGKILL, AtomicFile::Temporary::kUnnamedWherePossible}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    WriteBytes(target(), "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      RemoveTemporariesOnSignals();
      AtomicFile file(target(), c.kind);
      if (file.Open() || file.Write("half"))
        ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    if (c.kind == AtomicFile::Temporary::kNamed) {
      EXPECT_NE(Listing(), "report.csv ") << "the temporary file is there while writing";
    }
    ASSERT_EQ(::kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(Listing(), "report.csv ");
    EXPECT_EQ(ReadBytes(target()), "old");
  }
}

}  // namespace
}  // namespace skerrivel
