// Metadata, names and folders through the seam: every function retried when interrupted and
// failing with the call's errno; the folder maker, the listing and the link reader on their
// edges; and the scripted permissions refusing what the kernel refuses.
#include "os/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "os/file_io.h"
#include "tests/kit/scratch_folder_test.h"
#include "tests/os/scripted_calls.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public testing::ScratchFolderTest {
 protected:
  std::string Path(const std::string& name) const { return (folder() / name).string(); }

  testing::ScriptedCalls calls_;
};

TEST_F(FileSystemTest, EveryCallIsRetriedWhenInterruptedAndFailsWithItsErrno) {
  WriteBytes(folder() / "file", "0123456789");
  // The link's text is relative: it leads to the file beside it, and reading the link must give
  // exactly "file", with no folder before it.
  fs::create_symlink("file", folder() / "link");
  fs::create_directory(folder() / "sub");
  os::Opened opened = os::Open(Path("file").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(opened.error, 0);
  const int fd = opened.descriptor.get();
  // The position case expects this 4 after each call, so no case may read, write or seek through
  // fd.
  ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
  // For each script prepare runs first, then the call under the script, then done with the script
  // taken off. A case whose call changes nothing that would hinder the next one has nothing to
  // prepare.
  struct Case {
    const char* name;
    // Undoes what the call did last time, with the real calls.
    std::function<void()> prepare;
    // The call; its errno, 0 on success.
    std::function<int()> call;
    // What a successful call leaves behind.
    std::function<bool()> done;
  };
  // These five are shared by the cases as results. Each done looks at what its own call has just
  // left, so it must run before another case's call.
  struct stat status {};
  std::vector<std::string> names;
  std::string text;
  std::uint64_t position = 0;
  struct statfs fileSystem {};
  const auto nothing = [] {};
  const std::vector<Case> cases = {
      {"status of a path", nothing, [&] { return os::StatusOf(Path("link").c_str(), status); },
       [&] { return S_ISREG(status.st_mode) && status.st_size == 10; }},
      {"status of a link", nothing, [&] { return os::LinkStatusOf(Path("link").c_str(), status); },
       [&] { return S_ISLNK(status.st_mode); }},
      {"status of a descriptor", nothing, [&] { return os::StatusOf(fd, status); },
       [&] { return S_ISREG(status.st_mode) && status.st_size == 10; }},
      {"access", nothing, [&] { return os::CheckAccess(Path("file").c_str(), R_OK | W_OK); },
       [] { return true; }},
      {"mode", nothing, [&] { return os::ChangeMode(fd, 0640); },
       [&] { return fs::status(Path("file")).permissions() == fs::perms(0640); }},
      {"owner", nothing, [&] { return os::ChangeOwner(fd, ::geteuid(), ::getegid()); },
       [] { return true; }},
      {"sync", nothing, [&] { return os::Sync(fd); }, [] { return true; }},
      {"position", nothing, [&] { return os::PositionOf(fd, position); },
       [&] { return position == 4; }},
      {"rename", [&] { WriteBytes(folder() / "from", "moved"); },
       [&] { return os::Rename(Path("from").c_str(), Path("to").c_str()); },
       [&] { return !fs::exists(Path("from")) && ReadBytes(Path("to")) == "moved"; }},
      {"another name", [&] { fs::remove(Path("second")); },
       [&] {
         // This name under /proc is a symbolic link to the open file. The new name must belong to
         // the file and not to that link, which equivalent shows by comparing what both names lead
         // to.
         const std::string self = "/proc/self/fd/" + std::to_string(fd);
         return os::AddName(self.c_str(), Path("second").c_str());
       },
       [&] { return fs::equivalent(Path("second"), Path("file")); }},
      {"removal", [&] { WriteBytes(folder() / "gone", ""); },
       [&] { return os::RemoveName(Path("gone").c_str()); },
       [&] { return !fs::exists(Path("gone")); }},
      {"folders", [&] { fs::remove_all(Path("a")); },
       [&] { return os::CreateFolders(folder() / "a" / "b" / "c"); },
       [&] { return fs::is_directory(Path("a/b/c")); }},
      {"listing",
       [&] {
         // ListFolder appends, so without this the second run would find the names of the first as
         // well and hold four instead of two.
         names.clear();
         fs::remove_all(Path("listed"));
         fs::create_directory(Path("listed"));
         WriteBytes(folder() / "listed" / ".hidden", "");
         WriteBytes(folder() / "listed" / "shown", "");
       },
       [&] { return os::ListFolder(Path("listed").c_str(), names); },
       [&] {
         // A folder is listed in no promised order, so the names are sorted first. The exact match
         // also shows that "." and ".." are left out while a hidden file is given.
         std::ranges::sort(names);
         return names == std::vector<std::string>{".hidden", "shown"};
       }},
      {"link text", nothing, [&] { return os::ReadLink(Path("link").c_str(), text); },
       [&] { return text == "file"; }},
      {"real path", nothing,
       [&] { return os::RealPath((folder() / "sub" / ".." / "link").c_str(), text); },
       [&] { return text == fs::canonical(Path("file")).string(); }},
      {"file system", nothing, [&] { return os::FileSystemOf(Path("file").c_str(), fileSystem); },
       [&] { return fileSystem.f_bsize > 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const testing::CallScript& script :
         {testing::CallScript{}, testing::CallScript{.interrupt = true}}) {
      // The case before ended under a script that fails its calls, so that one must be taken off
      // before anything is prepared.
      calls_.Follow({});
      c.prepare();
      calls_.Follow(script);
      EXPECT_EQ(c.call(), 0) << "interrupt " << script.interrupt;
      // Success alone would not show that the call met the script. With interruptions on, at least
      // one must have happened; without them, at least one call must have been counted.
      EXPECT_GT(script.interrupt ? calls_.interrupted() : calls_.calls(), 0) << "through the seam";
      calls_.Follow({});
      EXPECT_TRUE(c.done()) << "interrupt " << script.interrupt;
    }
    calls_.Follow({});
    // Prepared once more because the successful call has used up its work: the file to rename is
    // gone, for example, and the folders are already made.
    c.prepare();
    // Nothing prepared above would give EIO by itself, so getting it back shows that the scripted
    // errno reached the caller unchanged.
    calls_.Follow({.failErrno = EIO});
    EXPECT_EQ(c.call(), EIO);
  }
}

TEST_F(FileSystemTest, FoldersAreMadeDownToTheLastOrRefusedWhereAFileIsInTheWay) {
  // With this mask a folder asked for with 0777 gets 0750, since 027 takes write from the group
  // and everything from others. The mask belongs to the whole process, so it is put back right
  // after the call and before the assertion, which could leave the test.
  const mode_t previous = ::umask(027);
  const int made = os::CreateFolders(folder() / "x" / "y" / "z");
  ::umask(previous);
  ASSERT_EQ(made, 0);
  EXPECT_EQ(fs::status(Path("x/y/z")).permissions(), fs::perms(0750));
  // The folders made on the way get the same mode as the last one.
  EXPECT_EQ(fs::status(Path("x")).permissions(), fs::perms(0750));
  EXPECT_EQ(os::CreateFolders(folder() / "x" / "y"), 0) << "there already";
  EXPECT_EQ(os::CreateFolders(folder() / "x" / "y" / "z" / ""), 0) << "a slash at the end";
  WriteBytes(folder() / "x" / "file", "");
  // The name exists, but a file cannot serve as the folder asked for, so this is no "there
  // already" success. The answer is the same when the file is only a step on the way, as in the
  // next line.
  EXPECT_EQ(os::CreateFolders(folder() / "x" / "file"), ENOTDIR);
  EXPECT_EQ(os::CreateFolders(folder() / "x" / "file" / "below"), ENOTDIR);
  EXPECT_EQ(ReadBytes(folder() / "x" / "file"), "");
  // The script names x alone. What counts is the folder that a new name goes into: "new" goes into
  // y and is made, while x/new would go into x and is refused.
  calls_.Follow({.readOnlyFolders = {Path("x")}});
  EXPECT_EQ(os::CreateFolders(folder() / "x" / "y" / "new"), 0) << "y is not read-only";
  // The refusal comes at the first missing folder, so nothing is left half made, as the last check
  // shows.
  EXPECT_EQ(os::CreateFolders(folder() / "x" / "new" / "below"), EACCES);
  EXPECT_FALSE(fs::exists(Path("x/new")));
}

TEST_F(FileSystemTest, ListingsAndLinksOnTheirEdges) {
  // The name already there shows two things at once: a failed listing leaves the vector alone, and
  // a good one adds to it without clearing it.
  std::vector<std::string> names = {"kept"};
  EXPECT_EQ(os::ListFolder(Path("missing").c_str(), names), ENOENT);
  WriteBytes(folder() / "plain", "");
  EXPECT_EQ(os::ListFolder(Path("plain").c_str(), names), ENOTDIR);
  fs::create_directory(Path("empty"));
  EXPECT_EQ(os::ListFolder(Path("empty").c_str(), names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"kept"}) << "names are appended";

  // Longer than a first guess at its length.
  const std::string far = std::string(200, 'd') + "/" + std::string(200, 'e');
  // 200 + 1 + 200 gives a text of 401 characters. The system call cuts a text that does not fit
  // its buffer and reports no error, so only a full match shows that ReadLink got all of it. The
  // target need not exist for the link to be made.
  fs::create_symlink(far, folder() / "far");
  std::string text;
  EXPECT_EQ(os::ReadLink(Path("far").c_str(), text), 0);
  EXPECT_EQ(text, far);
  EXPECT_EQ(os::ReadLink(Path("plain").c_str(), text), EINVAL) << "not a link";
  EXPECT_EQ(os::RealPath(Path("far").c_str(), text), ENOENT) << "leads nowhere";
  // Both failures above, the one on a plain file and the one on a dead link, must leave the text
  // of the last success in place.
  EXPECT_EQ(text, far) << "left as it was";
}

// The scripted permissions stand in for real ones where the tests run as root, so they must
// refuse what the kernel refuses a user without them, with the same errno. Where the tests do not
// run as root, each case is also made with real permissions and must give the same.
TEST_F(FileSystemTest, ScriptedPermissionsRefuseWhatTheKernelRefuses) {
  struct Case {
    const char* name;
    // What a user without the permission cannot do: its errno, or what the open gave.
    std::function<int()> attempt;
    // A 0 marks an attempt that the missing permission does not touch; these cases keep the script
    // from refusing too much.
    int expected;
  };
  // The path and flags are copied into the lambda given back, since it runs long after the
  // arguments are gone. The mode 0600 matters only to the opens that make a file.
  const auto opening = [](const std::string& path, int flags) {
    return [path, flags] { return os::Open(path.c_str(), flags | O_CLOEXEC, 0600).error; };
  };
  // locked lies inside closed, so one layout serves both denials: the file itself loses reading,
  // or its folder loses writing. shut is a second folder that loses reading.
  const std::string closed = Path("closed");
  const std::string locked = Path("closed/locked");
  const std::string shut = Path("shut");
  // Opening only to write asks for no read permission, so it must succeed here, while reading and
  // writing together is refused for its reading half.
  const std::vector<Case> unreadable = {
      {"open to read", opening(locked, O_RDONLY), EACCES},
      {"open to read and write", opening(locked, O_RDWR), EACCES},
      {"open to write", opening(locked, O_WRONLY), 0},
      {"access to read", [&] { return os::CheckAccess(locked.c_str(), R_OK); }, EACCES},
      {"list",
       [&] {
         std::vector<std::string> names;
         return os::ListFolder(shut.c_str(), names);
       },
       EACCES},
      {"open the folder", opening(shut, O_RDONLY | O_DIRECTORY), EACCES},
  };
  // Making, moving or removing a name changes the folder and needs write permission there,
  // whatever the file's own mode. Opening a file that is there already changes no name, so O_CREAT
  // on it still succeeds.
  const std::vector<Case> readOnly = {
      {"create", opening(Path("closed/new"), O_WRONLY | O_CREAT | O_EXCL), EACCES},
      {"create what is there", opening(locked, O_WRONLY | O_CREAT), 0},
      {"unnamed file", opening(closed, O_WRONLY | O_TMPFILE), EACCES},
      {"rename out", [&] { return os::Rename(locked.c_str(), Path("out").c_str()); }, EACCES},
      {"rename in", [&] { return os::Rename(Path("outside").c_str(), Path("closed/in").c_str()); },
       EACCES},
      {"link in", [&] { return os::AddName(Path("outside").c_str(), Path("closed/in").c_str()); },
       EACCES},
      {"remove", [&] { return os::RemoveName(locked.c_str()); }, EACCES},
      {"folder in", [&] { return os::CreateFolders(Path("closed/sub")); }, EACCES},
      {"access to write", [&] { return os::CheckAccess(closed.c_str(), W_OK); }, EACCES},
  };
  // Run before each attempt, since one may have moved or removed what the next needs. The folder
  // closed comes first because locked is written into it. Folders already there are no error, so a
  // second call in the same round is fine.
  const auto setUp = [&] {
    fs::create_directory(closed);
    fs::create_directory(shut);
    WriteBytes(locked, "kept");
    WriteBytes(folder() / "outside", "");
  };
  struct Denial {
    const char* name;
    // A reference to one of the two lists above, which must therefore outlive this table.
    const std::vector<Case>& cases;
    testing::CallScript script;
    std::function<void()> deny;
    std::function<void()> allow;
  };
  const Denial denials[] = {
      {"unreadable",
       unreadable,
       {.unreadable = {locked, shut}},
       [&] {
         // Only reading is taken away: the file can still be opened to write, as its case expects,
         // and the folder can still be entered but not listed.
         fs::permissions(locked, fs::perms::owner_write);
         fs::permissions(shut, fs::perms::owner_write | fs::perms::owner_exec);
       },
       [&] {
         // Given back before the clean-up below, which has to list the folder shut to remove it.
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
         fs::permissions(shut, fs::perms::owner_all);
       }},
      {"read-only folder",
       readOnly,
       {.readOnlyFolders = {closed}},
       [&] { fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec); },
       [&] { fs::permissions(closed, fs::perms::owner_all); }},
  };
  const bool root = RunningAsRoot();
  for (const Denial& denial : denials) {
    for (const Case& c : denial.cases) {
      SCOPED_TRACE(::testing::Message() << denial.name << ": " << c.name);
      setUp();
      calls_.Follow(denial.script);
      EXPECT_EQ(c.attempt(), c.expected) << "through the seam";
      // Exactly one refusal for a denied attempt, and none for an allowed one. So the errno came
      // from the script and not from a mistake in the layout, and a refused call is not tried
      // again.
      EXPECT_EQ(calls_.refused(), c.expected == 0 ? 0 : 1);
      calls_.Follow({});
      // Modes do not bind root, so the same attempts would succeed there and prove nothing.
      if (!root) {
        setUp();
        denial.deny();
        // The result is held until the permission is back, so that the comparison and the clean-up
        // find the folders open again.
        const int real = c.attempt();
        denial.allow();
        EXPECT_EQ(real, c.expected) << "by the kernel";
      }
      fs::remove_all(closed);
      fs::remove_all(shut);
    }
  }
  // An immutable file differs from a read-only folder in two ways: the errno is EPERM and not
  // EACCES, and it is the file that is protected, so even opening it to write is refused.
  calls_.Follow({.immutable = {locked}});
  setUp();
  EXPECT_EQ(opening(locked, O_WRONLY)(), EPERM);
  // Emptying a file changes it even when it is opened only to read, so O_TRUNC alone is enough for
  // a refusal; the plain read in the next line is allowed.
  EXPECT_EQ(opening(locked, O_RDONLY | O_TRUNC)(), EPERM);
  EXPECT_EQ(opening(locked, O_RDONLY)(), 0);
  EXPECT_EQ(os::CheckAccess(locked.c_str(), W_OK), EPERM);
  // Renaming another file onto the name would replace the file, so it is refused like a removal.
  EXPECT_EQ(os::Rename(Path("outside").c_str(), locked.c_str()), EPERM);
  EXPECT_EQ(os::RemoveName(locked.c_str()), EPERM);
  calls_.Follow({});
  EXPECT_EQ(ReadBytes(locked), "kept");
}

}  // namespace
}  // namespace skerrivel
