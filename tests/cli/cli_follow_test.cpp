// skerrivel-cli --follow: rows streamed as records complete, the grouped report rewritten whole,
// files replaced while followed, SIGINT and SIGTERM ending the run cleanly, and the usage errors.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "tests/cli/cli_fixture.h"
#include "tests/kit/compress.h"

namespace skerrivel::cli::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);
// A refusal comes before anything is read; a run still going after this follows instead.
constexpr auto kRefusalDeadline = std::chrono::seconds(5);

void Append(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::size_t LineCount(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What fd holds until its writer closes it; nullopt when the deadline comes first.
std::optional<std::string> ReadToEnd(int fd, Clock::time_point deadline) {
  std::string text;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
      return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A run's result as the child sends it: the exit code and the length of standard output on a
// line each, then standard output and the messages.
std::string ResultAsBytes(const RunResult& result) {
  return std::to_string(result.exitCode) + '\n' + std::to_string(result.out.size()) + '\n' +
         result.out + result.err;
}
std::optional<RunResult> ResultFromBytes(const std::string& text) {
  const std::size_t first = text.find('\n');
  const std::size_t second = text.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos)
    return std::nullopt;
  RunResult result;
  result.exitCode = std::stoi(text.substr(0, first));
  const std::size_t outSize = std::stoul(text.substr(first + 1, second - first - 1));
  if (text.size() - second - 1 < outSize)
    return std::nullopt;
  result.out = text.substr(second + 1, outSize);
  result.err = text.substr(second + 1 + outSize);
  return result;
}

// skerrivel-cli --follow run on a thread of its own, its standard output in a pipe read here.
class FollowingRun {
 public:
  explicit FollowingRun(std::vector<std::string> args) {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    thread_ = std::thread([this, args = std::move(args)] {
      exitCode_ = cli::Run(args, Streams{-1, fds_[1], &err_, false, true});
      ::close(fds_[1]);
    });
  }
  // Every test ends the run with EndBy.
  ~FollowingRun() {
    if (thread_.joinable())
      thread_.join();
    ::close(fds_[0]);
  }
  FollowingRun(const FollowingRun&) = delete;
  FollowingRun& operator=(const FollowingRun&) = delete;

  // Standard output so far, once it holds `lines` lines (or the patience ran out).
  const std::string& OutputOf(std::size_t lines) {
    const auto deadline = Clock::now() + kPatience;
    while (LineCount(out_) < lines && Clock::now() < deadline && ReadSome()) {
    }
    return out_;
  }
  // Sends the signal, reads the rest of standard output (the run may be writing more than a pipe
  // holds) and waits for the run to end.
  int EndBy(int signal) {
    std::raise(signal);
    while (ReadSome()) {
    }
    thread_.join();
    return exitCode_;
  }
  const std::string& out() const { return out_; }
  std::string err() const { return err_.str(); }  // only once the run has ended

 private:
  // Reads what the pipe holds, waiting a little for it; false at its end.
  bool ReadSome() {
    pollfd ready{fds_[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0)
      return true;
    char buffer[4096];
    const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
    if (n <= 0)
      return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fds_[2] = {-1, -1};
  std::thread thread_;
  int exitCode_ = -1;
  std::ostringstream err_;
  std::string out_;
};

class CliFollowTest : public CliTest {
 protected:
  std::vector<std::string> Args(std::vector<std::string> more) const {
    more.insert(more.begin(), {"--ini", ini_.string(), "--follow"});
    return more;
  }

  // RunCli in a child process, killed unless it ends by kRefusalDeadline: arguments taken that
  // should have been refused start a follow that never ends by itself, which must fail the test
  // rather than hang it. nullopt, the failure said, when the child gave no result.
  std::optional<RunResult> RunCliWithDeadline(const std::vector<std::string>& args) const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return std::nullopt;
    }
    const auto deadline = Clock::now() + kRefusalDeadline;
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      ::close(fds[0]);
      ::close(fds[1]);
      return std::nullopt;
    }
    if (child == 0) {
      ::close(fds[0]);
      try {
        WriteAll(fds[1], ResultAsBytes(RunCli(args)));
      } catch (...) {
        // Nothing sent: the parent says the run ended without a result.
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    const std::optional<std::string> sent = ReadToEnd(fds[0], deadline);
    ::close(fds[0]);
    if (!sent)
      ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!sent) {
      std::string command = "skerrivel-cli";
      for (const std::string& arg : args)
        command += " " + arg;
      ADD_FAILURE() << command << ": still running after " << kRefusalDeadline.count()
                    << " s instead of refusing at once (following?): killed";
      return std::nullopt;
    }
    std::optional<RunResult> result = ResultFromBytes(*sent);
    if (!result)
      ADD_FAILURE() << "the run ended without a result, wait status " << status;
    return result;
  }
};

// Rows come as their records complete, numbered on across the run; the signal ends the run with
// status 0 after the record that was still open.
TEST_F(CliFollowTest, RowsStreamAsRecordsCompleteUntilASignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    WriteBytes(people_, "name:carol\nage:30\nname:alice\nage:25\n");
    FollowingRun run(Args({people_.string()}));
    EXPECT_EQ(run.OutputOf(1), "1,\"carol\",\"30\",\"\",\"\",\"\"\r\n");
    // bob's record is open until the next one begins.
    Append(people_, "name:bob\nage:30\n");
    EXPECT_EQ(run.OutputOf(2),
              "1,\"carol\",\"30\",\"\",\"\",\"\"\r\n2,\"alice\",\"25\",\"\",\"\",\"\"\r\n");
    Append(people_, "name:da");
    EXPECT_EQ(run.OutputOf(3), kPeopleReport.substr(0, kPeopleReport.rfind("4,")));
    // The name being written is never cut short.
    Append(people_, "ve\nage:41\n");
    EXPECT_EQ(run.EndBy(signal), kExitOk);
    EXPECT_EQ(run.out(), kPeopleReport);
    EXPECT_EQ(run.err(), "");
  }
}

// Records that begin at line starts: each row comes once its line has ended, the last line's
// too; a line still being written comes when it ends or the run does, and nothing comes twice.
TEST_F(CliFollowTest, RowsOfLineRecordsComeWhenTheirLineEnds) {
  WriteBytes(ini_, "[RULE]\nKEY1_BOL=1\nKEY1_LIST=3\n");
  WriteBytes(people_, "carol 30\nalice 25\n");
  FollowingRun run(Args({"--format", "tsv", people_.string()}));
  EXPECT_EQ(run.OutputOf(2), "1\tcarol 30\n2\talice 25\n");
  Append(people_, "bob");
  Append(people_, " 30\ndave");
  EXPECT_EQ(run.OutputOf(3), "1\tcarol 30\n2\talice 25\n3\tbob 30\n");
  EXPECT_EQ(run.EndBy(SIGINT), kExitOk);
  EXPECT_EQ(run.out(), "1\tcarol 30\n2\talice 25\n3\tbob 30\n4\tdave\n");
  EXPECT_EQ(run.err(), "");
}

TEST_F(CliFollowTest, ReplacedAndMissingFilesAreSaidOnStandardError) {
  const fs::path later = folder() / "later.txt";
  WriteBytes(people_, "name:carol\nage:30\nname:alice\nage:25\n");
  FollowingRun run(Args({"--format", "tsv", people_.string(), later.string()}));
  EXPECT_EQ(run.OutputOf(1), "1\tcarol\t30\n");
  // Rotated: the old file's open record ends with it, the new one is read from its start.
  fs::rename(people_, fs::path(people_) += ".1");
  Append(people_, "name:bob\nage:30\nname:dave\nage:41\n");
  EXPECT_EQ(run.OutputOf(3), "1\tcarol\t30\n2\talice\t25\n3\tbob\t30\n");
  Append(later, "name:erin\nage:22\n");
  EXPECT_EQ(run.EndBy(SIGINT), kExitOk);
  EXPECT_EQ(run.out(), "1\tcarol\t30\n2\talice\t25\n3\tbob\t30\n4\tdave\t41\n5\terin\t22\n");
  const std::string err = run.err();
  EXPECT_NE(err.find(later.string() + ": not there; waiting for it to appear\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find(people_.string() + ": replaced; reading the new file from its start\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(later.string() + ": replaced"), std::string::npos) << err;
}

// The first signal reads and writes the backlog to its end; a second one ends the run at once:
// the rows read so far are written whole, the file left unread is named, and the status is the
// signal's.
TEST_F(CliFollowTest, SecondSignalEndsTheRunWithoutTheBacklog) {
  std::string backlog;
  constexpr int kRecords = 2'000'000;  // far more than one step reads
  for (int i = 0; i < kRecords; ++i)
    backlog += "name:n" + std::to_string(i % 10) + "\nage:3\n";
  WriteBytes(people_, backlog);
  FollowingRun run(Args({"--format", "tsv", people_.string()}));
  EXPECT_EQ(run.OutputOf(1).substr(0, 7), "1\tn0\t3\n");
  // Both come while the first step's rows are being written.
  std::raise(SIGINT);
  EXPECT_EQ(run.EndBy(SIGINT), 128 + SIGINT);
  const std::string& out = run.out();
  ASSERT_TRUE(out.ends_with("\t3\n"))
      << out.substr(out.size() - std::min<std::size_t>(out.size(), 40));
  const std::size_t rows = LineCount(out);
  EXPECT_LT(rows, static_cast<std::size_t>(kRecords) - 1);
  const std::size_t lastStart = out.rfind('\n', out.size() - 2) + 1;
  EXPECT_EQ(out.substr(lastStart, out.find('\t', lastStart) - lastStart), std::to_string(rows));
  EXPECT_EQ(run.err(), "skerrivel-cli: " + people_.string() +
                           ": stopped at once; the rest of it was not read\n");
}

// A file that could not be followed is named as it happens, and the run ends with the file-error
// status although the other files were followed to the end.
TEST_F(CliFollowTest, FileThatCouldNotBeFollowedEndsWithStatus1) {
  const fs::path fifo = folder() / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  WriteBytes(people_, "name:carol\nage:30\nname:alice\nage:25\n");
  FollowingRun run(Args({"--format", "tsv", fifo.string(), people_.string()}));
  EXPECT_EQ(run.OutputOf(1), "1\tcarol\t30\n");
  EXPECT_EQ(run.EndBy(SIGINT), kExitFileError);
  EXPECT_EQ(run.out(), "1\tcarol\t30\n2\talice\t25\n");
  EXPECT_EQ(run.err(), "skerrivel-cli: " + fifo.string() + ": not a regular file\n");
}

// A compressed log beside the one written to: its rows come once, as the batch run has them, and
// standard error says it is not followed.
TEST_F(CliFollowTest, CompressedFileIsReadOnceAndNotFollowed) {
  const fs::path rotated = folder() / "people.txt.1.gz";
  WriteBytes(rotated,
             testing::Compressed(Compression::kGzip, "name:carol\nage:30\nname:alice\nage:25"));
  WriteBytes(people_, "name:bob\nage:30\n");
  const std::vector<std::string> files = {"--format", "tsv", rotated.string(), people_.string()};
  const RunResult batch = RunCli(files);
  ASSERT_EQ(batch.exitCode, kExitOk) << batch.err;
  ASSERT_EQ(batch.out, "1\tcarol\t30\n2\talice\t25\n3\tbob\t30\n");
  FollowingRun run(Args(files));
  EXPECT_EQ(run.OutputOf(2), "1\tcarol\t30\n2\talice\t25\n");
  EXPECT_EQ(run.EndBy(SIGINT), kExitOk);
  EXPECT_EQ(run.out(), batch.out);
  EXPECT_EQ(run.err(),
            "skerrivel-cli: " + rotated.string() + ": compressed; read whole once, not followed\n");
}

// The grouped report is replaced whole: a reader never finds it partly written, and its counts
// only grow; the signal writes it a last time with the record that was still open.
TEST_F(CliFollowTest, GroupedReportIsRewrittenWhole) {
  const fs::path report = folder() / "report.csv";
  WriteBytes(people_, "");
  FollowingRun run(Args({"--group", "2", "--sort", "2:desc", "--interval", "0.1", "-o",
                         report.string(), people_.string()}));
  std::atomic<bool> writing = true;
  std::vector<std::string> seen;
  std::thread reader([&] {
    while (writing) {
      const std::string now = ReadBytes(report);
      if (!now.empty() && (seen.empty() || seen.back() != now))
        seen.push_back(now);
      std::this_thread::yield();
    }
  });
  // Counts of ages 30 and 25: each batch adds 2 and 1, the last record of all open till the end.
  const auto reportOf = [](int thirties, int twenties) {
    std::string text = "1,\"30\",\"" + std::to_string(thirties) + "\",\"\",\"\",\"\"\r\n";
    if (twenties > 0)
      text += "2,\"25\",\"" + std::to_string(twenties) + "\",\"\",\"\",\"\"\r\n";
    return text;
  };
  const auto waitFor = [&](const std::string& expected) {
    const auto deadline = Clock::now() + kPatience;
    while (ReadBytes(report) != expected && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ReadBytes(report), expected);
  };
  for (int batch = 1; batch <= 3; ++batch) {
    Append(people_, "name:a\nage:30\nname:b\nage:25\nname:c\nage:30\n");
    waitFor(reportOf(2 * batch - 1, batch));
  }
  EXPECT_EQ(run.EndBy(SIGINT), kExitOk);
  writing = false;
  reader.join();
  EXPECT_EQ(ReadBytes(report), reportOf(6, 3));
  int last = 0;
  for (const std::string& version : seen) {
    ASSERT_TRUE(version.ends_with("\r\n")) << version;
    const int thirties = std::stoi(version.substr(version.find(",\"30\",\"") + 7));
    EXPECT_GE(thirties, last) << version;
    last = thirties;
  }
  EXPECT_EQ(run.out(), "");
}

TEST_F(CliFollowTest, RefusesWhatItCannotFollow) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::string file = people_.string();
  const std::string report = (folder() / "new.csv").string();
  const Case cases[] = {
      {{"--follow"}, "--follow needs FILE names, not standard input"},
      {{"--follow", "-"}, "--follow needs FILE names, not standard input"},
      {{"--interval", "1", file}, "--interval is for --follow"},
      {{"--follow", "--interval", "0.05", file}, "--interval 0.05: give seconds from 0.1 to 86400"},
      {{"--follow", "--interval", "1.2345", file},
       "--interval 1.2345: give seconds from 0.1 to 86400"},
      {{"--follow", "--interval", "x", file}, "--interval x: give seconds from 0.1 to 86400"},
      {{"--follow", "--interval", "86401", file},
       "--interval 86401: give seconds from 0.1 to 86400"},
      {{"--follow", "--group", "1", file}, "--follow with --group rewrites the report in -o PATH"},
      {{"--follow", "-o", (folder() / "r.csv").string(), file},
       "--follow without --group writes rows to standard output, not to -o"},
      {{"--follow", "--sort", "1", file},
       "--follow without --group writes rows as they come: --sort needs --group"},
      {{"--print-rule", "--follow"},
       "--print-rule takes only --ini, --no-ini, --key, --end and --code-page"},
      // A report among the files would be followed as it is rewritten, also before it exists.
      {{"--follow", "--group", "1", "-o", report, file, report},
       "-o " + report + ": the report cannot be written over the input file"},
      {{"--follow", "--group", "1", "-o", report, file, (folder() / "." / "new.csv").string()},
       "-o " + report + ": the report cannot be written over the input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::optional<RunResult> result = RunCliWithDeadline(c.args);
    if (!result)
      continue;
    EXPECT_EQ(result->exitCode, kExitUsage);
    EXPECT_EQ(result->err, UsageError(c.reason));
    EXPECT_EQ(result->out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(CliFollowTest, IntervalTakesSecondsWithDecimals) {
  const std::pair<std::string, std::chrono::milliseconds> cases[] = {
      {"2", std::chrono::milliseconds(2000)},
      {"0.1", std::chrono::milliseconds(100)},
      {"1.25", std::chrono::milliseconds(1250)},
      {"86400", std::chrono::milliseconds(86400000)},
  };
  for (const auto& [text, expected] : cases) {
    const ParseResult parsed =
        ParseArguments({"--follow", "--interval", text, "f"}, Messages(false));
    ASSERT_TRUE(parsed) << text << ": " << parsed.reason().message();
    EXPECT_EQ(parsed->interval, expected) << text;
  }
}

}  // namespace
}  // namespace skerrivel::cli::test
