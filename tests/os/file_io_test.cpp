// The system module's loops: interrupted calls are tried again, short writes carried on, a write
// that moves nothing is an error, and a real error comes back with its errno.
#include "os/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/kit/scratch_folder_test.h"
#include "tests/os/scripted_calls.h"

namespace skerrivel {
namespace {

// Drives the os wrappers against real files in a scratch folder while a scripted layer sits
// between them and the system. The fixture member puts that layer in place for the length of a
// test, and Follow swaps the script and zeroes the counters, so counts must be read before the
// next Follow. One test demands full results despite interrupted and short calls, the next demands
// exact errno values. The Descriptor test stands apart and uses a plain pipe.
class SystemCallsTest : public testing::ScratchFolderTest {
 protected:
  testing::ScriptedCalls calls_;
};

const std::string kText = "0123456789abcdefghijklmnopqrstuvwxyz";

TEST_F(SystemCallsTest, InterruptedAndShortCallsStillMoveEveryByte) {
  const std::vector<testing::CallScript> scripts = {
      {.interrupt = true}, {.mostBytes = 3}, {.interrupt = true, .mostBytes = 1}};
  // Summed over the scripts because Follow resets the count. The final check proves the scripted
  // layer was really reached; without it the loop would also pass if no call were ever
  // interrupted.
  int interrupted = 0;
  for (const testing::CallScript& s : scripts) {
    SCOPED_TRACE(::testing::Message()
                 << "interrupt " << s.interrupt << ", at most " << s.mostBytes);
    const auto path = folder() / "file";
    calls_.Follow(s);
    os::Opened written = os::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_EQ(written.error, 0);
    // With mostBytes 3 the 36 characters of kText need twelve writes, with mostBytes 1 they need
    // 36.
    ASSERT_EQ(os::WriteAll(written.descriptor.get(), kText), 0);
    ASSERT_EQ(written.descriptor.Close(), 0);
    EXPECT_EQ(testing::ReadBytes(path), kText);

    os::Opened read = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(read.error, 0);
    EXPECT_EQ(os::LockExclusive(read.descriptor.get()), 0);
    // The prefix shows that ReadToEnd appends to the string, and the full text after it shows that
    // the argument 4 does not cap the total.
    std::string whole = "kept:";
    EXPECT_EQ(os::ReadToEnd(read.descriptor.get(), whole, 4), 0);
    EXPECT_EQ(whole, "kept:" + kText);

    // One read gives what one call gave: a short read is the caller's to handle; an interrupted
    // one never shows.
    char buffer[64];
    // Six characters remain from offset 30, "uvwxyz"; a limit of 3 gives "uvw" and a limit of 1
    // gives "u".
    const os::ReadResult at = os::ReadSomeAt(read.descriptor.get(), buffer, sizeof buffer, 30);
    EXPECT_EQ(at.error, 0);
    EXPECT_EQ(std::string(buffer, at.bytes),
              kText.substr(30, std::min<std::size_t>(6, s.mostBytes)));
    // ReadToEnd left the file position at the end, so it is set back before the positioned read
    // that follows.
    ASSERT_EQ(::lseek(read.descriptor.get(), 10, SEEK_SET), 10);
    const os::ReadResult some = os::ReadSome(read.descriptor.get(), buffer, 2);
    EXPECT_EQ(some.error, 0);
    EXPECT_EQ(std::string(buffer, some.bytes),
              kText.substr(10, std::min<std::size_t>(2, s.mostBytes)));
    interrupted += calls_.interrupted();
  }
  EXPECT_GT(interrupted, 0);
}

TEST_F(SystemCallsTest, FailuresComeBackWithTheirErrno) {
  const auto path = folder() / "file";
  ASSERT_TRUE(testing::WriteBytes(path, kText));
  os::Opened file = os::Open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(file.error, 0);
  const int fd = file.descriptor.get();

  // The file was opened under the default script; Follow restarts the count, so the single call
  // expected below is the write of "x".
  calls_.Follow({.writeNothing = true});
  EXPECT_EQ(os::WriteAll(fd, "x"), EIO) << "a write that moves nothing";
  EXPECT_EQ(os::WriteAll(fd, ""), 0) << "nothing to write is no write";
  EXPECT_EQ(calls_.calls(), 1);

  calls_.Follow({.writeErrno = ENOSPC});
  EXPECT_EQ(os::WriteAll(fd, "x"), ENOSPC);
  calls_.Follow({.failErrno = EIO});
  char buffer[8];
  EXPECT_EQ(os::ReadSome(fd, buffer, sizeof buffer).error, EIO);
  EXPECT_EQ(os::ReadSomeAt(fd, buffer, sizeof buffer, 0).error, EIO);
  std::string bytes;
  EXPECT_EQ(os::ReadToEnd(fd, bytes, 4), EIO);
  EXPECT_EQ(os::LockExclusive(fd), EIO);
  // An empty script lets calls through again, so ENOENT comes from the system itself.
  calls_.Follow({});
  const os::Opened missing = os::Open((folder() / "missing").c_str(), O_RDONLY);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(missing.descriptor.valid());
}

TEST(Descriptor, ClosesOnceAndHandsOver) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    os::Descriptor reader(fds[0]);
    os::Descriptor moved = std::move(reader);
    EXPECT_FALSE(reader.valid());
    EXPECT_EQ(moved.get(), fds[0]);
    os::Descriptor writer(fds[1]);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(writer.Close(), 0) << "a second close does nothing";
    // A closed number makes fcntl fail, which shows that Close reached the system and did not just
    // mark the object.
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
    // Release gives up ownership, so leaving the block must not close the read end.
    const int kept = moved.Release();
    EXPECT_EQ(kept, fds[0]);
  }
  EXPECT_NE(::fcntl(fds[0], F_GETFD), -1) << "released, so not closed";
  ::close(fds[0]);
}

}  // namespace
}  // namespace skerrivel
