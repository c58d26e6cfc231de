// skerrivel-cli's input and output: files, standard input, pipes and FIFOs, folders, and -o
// replacing the old report only when the new one is complete.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "settings/profile_file.h"
#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

std::size_t Lines(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", at + 2))
    ++lines;
  return lines;
}

TEST_F(CliTest, FileToStandardOutput) {
  const RunResult result = RunCli({people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, kPeopleReport);
  EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, DashReadsStandardInputAsAStream) {
  // Far more than a pipe buffer holds, so the run must read while the writer still writes.
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "name:n" + std::to_string(i) + "\nage:" + std::to_string(i % 90) + "\n";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer = WriteAndClose(fds[1], many);
  const RunResult result = RunCli({"-"}, fds[0]);
  // A run that stopped early must not leave the writer blocked: closed, the pipe fails its writes.
  std::signal(SIGPIPE, SIG_IGN);
  ::close(fds[0]);
  writer.join();
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(Lines(result.out), 20000u);
  const std::string_view firstRows = "1,\"n0\",\"0\",\"\",\"\",\"\"\r\n2,\"n1\",\"1\",";
  EXPECT_EQ(result.out.substr(0, firstRows.size()), firstRows);
}

// The writer comes only after the run has started: like cat, the run waits for it instead of
// taking the not-yet-opened FIFO for an empty file.
TEST_F(CliTest, FifoIsReadAsAStreamOnceItsWriterComes) {
  const auto fifo = folder() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Without blocking: a run that already gave up has left no reader (ENXIO), and the test must
    // then fail rather than hang.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    WriteAndClose(fd, std::string(kPeople)).join();
  });
  const RunResult result = RunCli({fifo.string()});
  writer.join();
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, kPeopleReport);
}

// The writer is there first, waiting in its open, and is done before the run looks again: the
// FIFO must be opened once, or the run waits forever for a writer that has come and gone.
TEST_F(CliTest, FifoWhoseWriterFinishesFirstIsReadWhole) {
  for (int round = 0; round < 100; ++round) {
    const auto fifo = folder() / ("fifo" + std::to_string(round));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> written = false;
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0)
        WriteAndClose(fd, std::string(kPeople)).join();
      written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto run = std::async(std::launch::async, [&] { return RunCli({fifo.string()}); });
    const bool finished = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
      // A run stuck in a second open: a writer that comes and goes lets it end, and fail.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0)
        ::close(fd);
    }
    const RunResult result = run.get();
    // A run that never opened the FIFO leaves the writer waiting for a reader.
    while (!written) {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (fd >= 0)
        ::close(fd);
    }
    writer.join();
    ASSERT_TRUE(finished) << "round " << round << " waited for a writer that had gone";
    ASSERT_EQ(result.exitCode, kExitOk) << result.err;
    ASSERT_EQ(result.out, kPeopleReport) << "round " << round;
  }
}

// --ini <(...) hands over a pipe: read once as a stream, not taken for a missing file.
TEST_F(CliTest, SettingsFromAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer = WriteAndClose(fds[1], std::string(kRuleIni));
  const RunResult result =
      RunBare({"--ini", "/dev/fd/" + std::to_string(fds[0]), people_.string()});
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, kPeopleReport);
}

TEST_F(CliTest, UnreadableSettingsFileIsAFileError) {
  struct Case {
    std::filesystem::path ini;
    std::string message;
  };
  const Case cases[] = {
      // A folder would stand for its files: a path through a file is what cannot be read.
      {people_ / "x", (people_ / "x").string() + ": Not a directory"},
      {folder() / "none.ini", (folder() / "none.ini").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunBare({"--ini", c.ini.string(), people_.string()});
    EXPECT_EQ(result.exitCode, kExitFileError) << c.ini;
    EXPECT_EQ(result.err, "skerrivel-cli: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
  }
}

// The default kep.ini, which nobody names on the command line, is refused when it is not a regular
// file of a settings file's size: a FIFO in its place must not hang the run, a device or a log
// must not be read into memory. A FIFO named by --ini is read, up to the same size.
TEST_F(CliTest, DefaultSettingsFileMustBeARegularFileOfSaneSize) {
  const std::filesystem::path config = folder() / "config";
  std::filesystem::create_directories(config / "skerrivel");
  const std::filesystem::path ini = config / "skerrivel" / "kep.ini";
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> savedConfig =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::filesystem::path large = folder() / "large.log";
  WriteBytes(large, kRuleIni);
  std::filesystem::resize_file(large, kMaxProfileBytes + 1);

  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, ": not a regular file"},
      {"link to a device", [&] { std::filesystem::create_symlink("/dev/null", ini); },
       ": not a regular file"},
      {"link to a large log", [&] { std::filesystem::create_symlink(large, ini); },
       ": too large for a settings file (over 64 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(ini);
    c.make();
    std::future<RunResult> run =
        std::async(std::launch::async, [&] { return RunBare({people_.string()}); });
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting after 5 s for a writer of the FIFO";
      // Lets the run go on, so that the test can end.
      ::close(::open(ini.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    const RunResult result = run.get();
    EXPECT_EQ(result.exitCode, kExitFileError);
    EXPECT_EQ(result.err, "skerrivel-cli: " + ini.string() + c.message + "\n");
    EXPECT_EQ(result.out, "");
  }

  const std::filesystem::path fifo = folder() / "named.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::size_t padding : {std::size_t{1000}, std::size_t{kMaxProfileBytes}}) {
    SCOPED_TRACE(padding);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      std::string bytes(kRuleIni);
      bytes += std::string(padding, ';') + "\n";
      (void)!::write(fd, bytes.data(), bytes.size());
      ::close(fd);
    });
    const RunResult result = RunBare({"--ini", fifo.string(), people_.string()});
    writer.join();
    if (padding < kMaxProfileBytes) {
      EXPECT_EQ(result.exitCode, kExitOk) << result.err;
      EXPECT_EQ(result.out, kPeopleReport);
    } else {
      EXPECT_EQ(result.exitCode, kExitFileError);
      EXPECT_EQ(result.err, "skerrivel-cli: " + fifo.string() +
                                ": too large for a settings file (over 64 MiB)\n");
    }
  }
  if (savedConfig)
    ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// A reader that stops early (head) ends the run quietly with the status of a filter killed by
// SIGPIPE, even where SIGPIPE is ignored, as it is in this test.
TEST_F(CliTest, ClosedPipeOnStandardOutputEndsQuietly) {
  const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const RunResult result = RunCli({people_.string()}, -1, fds[1]);
  ::close(fds[1]);
  std::signal(SIGPIPE, previousHandler);
  EXPECT_EQ(result.exitCode, kExitBrokenPipe);
  EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, UnreadableInputIsAFileError) {
  struct Case {
    std::filesystem::path input;
    std::string message;
  };
  const Case cases[] = {
      // A folder would stand for its files: a path through a file is what cannot be read.
      {people_ / "x", (people_ / "x").string() + ": Not a directory"},
      {folder() / "missing.txt",
       (folder() / "missing.txt").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunCli({c.input.string()});
    EXPECT_EQ(result.exitCode, kExitFileError) << c.input;
    EXPECT_EQ(result.err, "skerrivel-cli: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
  }
}

class CliOutputTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    report_ = folder() / "report.csv";
    WriteBytes(report_, "old report\r\n");
  }
  // A leftover temporary file would show up here.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      names.insert(entry.path().filename().string());
    return names;
  }
  const std::set<std::string> kExpectedNames = {"kep.ini", "people.txt", "report.csv", "stdout"};
  std::filesystem::path report_;
};

TEST_F(CliOutputTest, ReplacesTheOldReportWhenComplete) {
  const RunResult result = RunCli({"-o", report_.string(), people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(ReadBytes(report_), kPeopleReport);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Names(), kExpectedNames);
}

TEST_F(CliOutputTest, FailedRunKeepsTheOldReport) {
  const RunResult missingInput = RunCli({"-o", report_.string(), (folder() / "none").string()});
  EXPECT_EQ(missingInput.exitCode, kExitFileError);
  const RunResult throughAFile = RunCli({"--output", report_.string(), (people_ / "x").string()});
  EXPECT_EQ(throughAFile.exitCode, kExitFileError);
  EXPECT_EQ(ReadBytes(report_), "old report\r\n");
  EXPECT_EQ(Names(), kExpectedNames);
}

// A full disk, stood in for by a file size limit (which binds root too): the new report cannot be
// finished, the old one stays, and the cause is named. The limit's signal, which ends a process
// by default, does not end the run: in a child, so that it cannot end the tests.
TEST_F(CliOutputTest, FileSizeLimitKeepsTheOldReportAndIsNamed) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limited{};
    ::getrlimit(RLIMIT_FSIZE, &limited);
    limited.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const RunResult result = RunCli({"-o", report_.string(), people_.string()});
    const std::string sent = std::to_string(result.exitCode) + "\n" + result.err;
    // The pipe is not a file: the limit does not bind it.
    [[maybe_unused]] const ssize_t n = ::write(fds[1], sent.data(), sent.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string sent;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    sent.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(sent, "1\nskerrivel-cli: " + report_.string() + ": File too large\n");
  EXPECT_EQ(ReadBytes(report_), "old report\r\n");
  EXPECT_EQ(Names(), kExpectedNames);
}

TEST_F(CliOutputTest, OutputToAMissingFolderFails) {
  const auto target = folder() / "no-such-folder" / "report.csv";
  const RunResult result = RunCli({"-o", target.string(), people_.string()});
  EXPECT_EQ(result.exitCode, kExitFileError);
  EXPECT_NE(result.err.find(target.string()), std::string::npos) << result.err;
}

TEST_F(CliOutputTest, FullStandardOutputIsAFileError) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0)
    GTEST_SKIP() << "no /dev/full here";
  const RunResult result = RunCli({people_.string()}, -1, full);
  ::close(full);
  EXPECT_EQ(result.exitCode, kExitFileError);
  EXPECT_EQ(result.err, "skerrivel-cli: standard output: No space left on device\n");
}

TEST_F(CliOutputTest, DeviceIsWrittenDirectly) {
  const RunResult result = RunCli({"-o", "/dev/null", people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(ReadBytes(report_), "old report\r\n");
}

// "-o /dev/fd/3 3>> log.csv": the report is appended to what the log held.
TEST_F(CliOutputTest, DescriptorOpenedForAppendingKeepsItsLines) {
  const int appended = ::open(report_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appended, 0);
  const RunResult result = RunCli({"-o", "/dev/fd/" + std::to_string(appended), people_.string()});
  ::close(appended);
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(ReadBytes(report_), "old report\r\n" + std::string(kPeopleReport));
}

// An output naming the input or the rule file, by any name, is refused before anything is read
// or written.
TEST_F(CliOutputTest, OutputOverTheInputOrTheRuleFileIsRefused) {
  const LocaleEnvironment japanese("ja_JP.UTF-8");
  const auto inputLink = folder() / "input-link";
  std::filesystem::create_symlink(people_, inputLink);
  struct Case {
    std::string output;
    std::string input;
    std::string named;
  };
  const Case cases[] = {
      {people_.string(), people_.string(), "入力ファイル"},
      {inputLink.string(), people_.string(), "入力ファイル"},
      {(folder() / "." / "people.txt").string(), people_.string(), "入力ファイル"},
      {ini_.string(), people_.string(), "ルールファイル"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult result = RunCli({"-o", c.output, c.input});
    EXPECT_EQ(result.exitCode, kExitUsage);
    EXPECT_NE(result.err.find(c.named + "には出力できません"), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(people_), kPeople);
    EXPECT_EQ(ReadBytes(ini_), kRuleIni);
  }
  // Standard input read from the file that -o names.
  const int in = ::open(people_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  const RunResult result = RunCli({"-o", people_.string(), "-"}, in);
  ::close(in);
  EXPECT_EQ(result.exitCode, kExitUsage);
  EXPECT_EQ(ReadBytes(people_), kPeople);
}

}  // namespace
}  // namespace skerrivel::cli::test
