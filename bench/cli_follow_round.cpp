// The batch command as a child process: started on the log, fed by the writer, ended by SIGINT,
// its processor time taken from wait4 and what it wrote digested.
#include "bench/cli_follow_round.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/log_appender.h"
#include "bench/log_lines.h"

extern char** environ;

namespace skerrivel::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// FNV-1a, enough to tell two outputs apart without keeping them.
class Digest {
 public:
  void Add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      hash_ = (hash_ ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ULL;
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

fs::path ReportPath(const fs::path& log) {
  return fs::path(log.string() + ".csv");
}

// The benchmarks' log rule and grouping, as the command's options.
std::vector<std::string> Arguments(const fs::path& log, const CliFollowOptions& options,
                                   bool follow) {
  std::vector<std::string> args{options.program.string(), "--no-ini"};
  const Rule rule = LogRule(LogVariant::kPlain);
  for (const KeyIndex k : kKeyIndexes) {
    const std::string n = std::to_string(k.value() + 1);
    args.push_back("--key=" + n + "=" + rule.keys[k].beginText);
    args.push_back("--end=" + n + "=text:" + rule.keys[k].endText);
  }
  if (options.grouped) {
    args.insert(args.end(), {"--group", "2", "--group", "3", "-o", ReportPath(log).string()});
  }
  if (follow)
    args.push_back("--follow");
  args.push_back("--");
  args.push_back(log.string());
  return args;
}

struct Child {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
};

Child Spawn(const std::vector<std::string>& args) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    Fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Child child;
  if (const int error = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
      error != 0) {
    errno = error;
    Fail("cannot start " + args[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  child.output = pipeEnds[0];
  return child;
}

// Waits for the child's end; its processor time. Ends the process unless it exited with 0.
double Reap(const Child& child) {
  int status = 0;
  rusage usage{};
  if (::wait4(child.pid, &status, 0, &usage) != child.pid)
    Fail("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the command ended with status %d\n", status);
    std::exit(1);
  }
  return CpuSeconds(usage);
}

// Reads what the child wrote within the timeout; the lines counted and digested. False at its end.
bool ReadOutput(int fd, std::chrono::milliseconds timeout, std::uint64_t& lines, Digest& digest) {
  pollfd waiting{fd, POLLIN, 0};
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0)
    return true;
  char buffer[1 << 16];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0 && errno != EINTR)
    Fail("reading the command's output");
  if (got == 0)
    return false;
  if (got > 0) {
    lines += static_cast<std::uint64_t>(std::count(buffer, buffer + got, '\n'));
    digest.Add(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void DrainOutput(const Child& child, Digest& digest) {
  std::uint64_t lines = 0;
  while (ReadOutput(child.output, std::chrono::hours(1), lines, digest)) {
  }
  ::close(child.output);
}

std::string FileDigest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    Fail("cannot read " + path.string());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Digest digest;
  digest.Add(text.data(), text.size());
  return digest.Hex();
}

// The child's processor time so far, from /proc: in clock ticks, only as fine as _SC_CLK_TCK.
double ChildCpuSoFar(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the name, which may hold spaces: state is the third; utime, stime the 14th,
  // 15th.
  const std::size_t afterName = text.rfind(')');
  if (afterName == std::string::npos)
    Fail("cannot read /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(afterName + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      utime = std::stoull(field);
    else if (i == 15)
      stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Arrival {
  Clock::time_point at;
  std::uint64_t rows = 0;
};

}  // namespace

CliRun FollowWithCli(const fs::path& path, const CliFollowOptions& options) {
  fs::remove(path);
  fs::remove(ReportPath(path));
  ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  const Child child = Spawn(Arguments(path, options, true));
  CliRun run;
  Digest digest;
  std::vector<Arrival> arrivals;
  std::uint64_t rows = 0;
  std::vector<WrittenMark> marks;
  {
    LogAppender writer(path, options.rate, options.seconds);
    const auto caughtUp = [&] { return writer.done() && rows + 1 >= writer.lines(); };
    // A snapshot is due at most the default interval after the writer's end.
    Clock::time_point giveUp = Clock::time_point::max();
    while (!caughtUp() && Clock::now() < giveUp) {
      if (options.grouped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      } else if (ReadOutput(child.output, std::chrono::milliseconds(50), rows, digest)) {
        arrivals.push_back({Clock::now(), rows});
      }
      if (writer.done() && giveUp == Clock::time_point::max())
        giveUp = Clock::now() + std::chrono::milliseconds(2500);
    }
    marks = writer.marks();
    run.lines = writer.lines();
    run.bytes = writer.bytes();
  }
  ::kill(child.pid, SIGINT);
  DrainOutput(child, digest);
  run.cpu = Reap(child);
  run.output = options.grouped ? FileDigest(ReportPath(path)) : digest.Hex();
  // The record open at a batch's end completes with the next batch's first line.
  std::vector<double> lags;
  auto arrival = arrivals.begin();
  for (const WrittenMark& written : marks) {
    while (arrival != arrivals.end() && arrival->rows + 1 < written.lines)
      ++arrival;
    if (arrival != arrivals.end())
      lags.push_back(std::chrono::duration<double>(arrival->at - written.at).count());
  }
  if (!lags.empty()) {
    run.medianLag = Median(lags);
    run.maxLag = *std::max_element(lags.begin(), lags.end());
  }
  return run;
}

CliRun CliOnce(const fs::path& path, const CliFollowOptions& options) {
  fs::remove(ReportPath(path));
  const Child child = Spawn(Arguments(path, options, false));
  Digest digest;
  DrainOutput(child, digest);
  CliRun run;
  run.cpu = Reap(child);
  run.output = options.grouped ? FileDigest(ReportPath(path)) : digest.Hex();
  return run;
}

double CliIdleCpu(const fs::path& path, const CliFollowOptions& options, double seconds) {
  const Child child = Spawn(Arguments(path, options, true));
  // Its rows are taken as they come, or it would wait on a full pipe.
  Digest digest;
  std::thread reader([&] { DrainOutput(child, digest); });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double before = ChildCpuSoFar(child.pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double idle = ChildCpuSoFar(child.pid) - before;
  ::kill(child.pid, SIGINT);
  reader.join();
  Reap(child);
  return idle;
}

}  // namespace skerrivel::bench
