// What following costs where little happens, against tail -F on the same files: a followed file
// nobody writes beside a noisy one in its folder, and thousands of followed files of which a few
// are written. Each command runs as a child process; its processor time is read from /proc.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/log_appender.h"

namespace skerrivel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  fs::path cli;
  std::string tail = "tail";
  double seconds = 10;  // measured, after the settling
  double settle = 2;    // for the commands to have read what is there
  int rounds = 3;
  std::uint64_t neighbourRate = 20000;  // lines per second into the noisy neighbour
  std::size_t files = 5000;
  std::size_t written = 5;        // of them
  std::uint64_t manyRate = 1000;  // lines per second into those, together
  fs::path folder = fs::temp_directory_path();
};

// Appends a line at a time (one write each) to the files, round robin, at the rate, until
// stopped.
class LineWriter {
 public:
  LineWriter(const std::vector<fs::path>& paths, std::uint64_t perSecond) {
    for (const fs::path& path : paths) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
      }
      fds_.push_back(fd);
    }
    thread_ = std::thread([this, perSecond] { Run(perSecond); });
  }
  ~LineWriter() {
    stop_ = true;
    thread_.join();
    for (const int fd : fds_)
      ::close(fd);
  }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

 private:
  void Run(std::uint64_t perSecond) {
    const auto start = Clock::now();
    char line[96];
    for (std::uint64_t i = 0; !stop_; ++i) {
      const int size =
          std::snprintf(line, sizeof line, "seq=%llu service heartbeat with a payload\n",
                        static_cast<unsigned long long>(i));
      if (::write(fds_[i % fds_.size()], line, static_cast<std::size_t>(size)) != size) {
        std::perror("write");
        std::exit(1);
      }
      // A millisecond's lines at a time; rate 0: as fast as they go.
      if (perSecond > 0 && (i + 1) % std::max<std::uint64_t>(1, perSecond / 1000) == 0)
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds((i + 1) * 1000000 / perSecond));
    }
  }

  std::vector<int> fds_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// A child's user and system time so far, from /proc/PID/stat, in seconds (10 ms ticks).
double ChildCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's name, which may hold spaces, in parentheses.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14)
      utime = std::stoull(field);
    if (n == 15)
      stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Runs the command on the files, standard output to /dev/null, while the writer writes; its
// processor seconds per second over the measured time.
double CpuPerSecond(const std::vector<std::string>& command, const Options& options,
                    const std::vector<fs::path>& writtenPaths, std::uint64_t rate) {
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    // A shell's background job ignores SIGINT, and so would its child: SIGTERM ends both.
    ::signal(SIGTERM, SIG_DFL);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& arg : command)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  double cpu = 0;
  {
    LineWriter writer(writtenPaths, rate);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.settle));
    const double before = ChildCpuSeconds(child);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    cpu = ChildCpuSeconds(child) - before;
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  return cpu / options.seconds;
}

struct Scenario {
  std::string name;
  std::vector<fs::path> followed;
  std::vector<fs::path> written;
  std::uint64_t rate = 0;
};

std::vector<std::string> CliCommand(const Options& options, const std::vector<fs::path>& files) {
  std::vector<std::string> command = {options.cli.string(), "--no-ini", "--key", "1=seq=",  "--end",
                                      "1=text: ",           "--format", "tsv",   "--follow"};
  for (const fs::path& file : files)
    command.push_back(file.string());
  return command;
}

std::vector<std::string> TailCommand(const Options& options, const std::vector<fs::path>& files) {
  std::vector<std::string> command = {options.tail, "-q", "-n", "0", "-F"};
  for (const fs::path& file : files)
    command.push_back(file.string());
  return command;
}

void Measure(const Scenario& scenario, const Options& options) {
  std::vector<double> cli, tail, ratios;
  for (int round = 1; round <= options.rounds; ++round) {
    const double a = CpuPerSecond(CliCommand(options, scenario.followed), options, scenario.written,
                                  scenario.rate);
    const double b = CpuPerSecond(TailCommand(options, scenario.followed), options,
                                  scenario.written, scenario.rate);
    cli.push_back(a);
    tail.push_back(b);
    ratios.push_back(b > 0 ? a / b : 0);
    std::printf("%s, round %d: command %.4f CPU s/s, tail -F %.4f CPU s/s\n", scenario.name.c_str(),
                round, a, b);
    std::fflush(stdout);
  }
  const double medianTail = Median(tail);
  std::printf("%s, median of %d: command %.4f CPU s/s, tail -F %.4f CPU s/s, ratio %s\n",
              scenario.name.c_str(), options.rounds, Median(cli), medianTail,
              medianTail > 0 ? std::to_string(Median(cli) / medianTail).c_str()
                             : "(tail -F under one tick)");
}

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--cli" && hasValue)
      options.cli = argv[++i];
    else if (arg == "--tail" && hasValue)
      options.tail = argv[++i];
    else if (arg == "--seconds" && hasValue)
      options.seconds = std::strtod(argv[++i], nullptr);
    else if (arg == "--rounds" && hasValue)
      options.rounds = std::atoi(argv[++i]);
    else if (arg == "--files" && hasValue)
      options.files = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--written" && hasValue)
      options.written = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--neighbour-rate" && hasValue)
      options.neighbourRate = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--many-rate" && hasValue)
      options.manyRate = std::strtoull(argv[++i], nullptr, 10);
    else if (!arg.starts_with("-"))
      options.folder = arg;
    else
      return false;
  }
  return !options.cli.empty() && options.seconds > 0 && options.rounds > 0 && options.written > 0 &&
         options.written <= options.files;
}

}  // namespace
}  // namespace skerrivel::bench

int main(int argc, char** argv) {
  using namespace skerrivel::bench;
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fputs(
        "Usage: skerrivel-follow-quiet-bench --cli PROGRAM [--tail PROGRAM] [--seconds S]\n"
        "         [--rounds N] [--neighbour-rate LINES_PER_S] [--files N] [--written N]\n"
        "         [--many-rate LINES_PER_S] [FOLDER]\n"
        "PROGRAM (skerrivel-cli) --follow against tail -F, alternated, in processor seconds per\n"
        "second: one file nobody writes beside one written a line at a time at the neighbour\n"
        "rate (default 20000 lines/s; 0: as fast as they go), then N files (default 5000) of which "
        "--written (default 5)\n"
        "are written at --many-rate lines/s together (default 1000).\n",
        stderr);
    return 2;
  }
  // tail -F keeps every file open.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  namespace fs = std::filesystem;
  const fs::path root = options.folder / ("skerrivel-quiet-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "neighbour");
  fs::create_directories(root / "many");
  Scenario neighbour{"1 file, noisy neighbour",
                     {root / "neighbour" / "app.log"},
                     {root / "neighbour" / "noisy.log"},
                     options.neighbourRate};
  std::ofstream(neighbour.followed[0]) << "seq=0 start\n";
  Scenario many{
      std::to_string(options.files) + " files, " + std::to_string(options.written) + " written",
      {},
      {},
      options.manyRate};
  for (std::size_t i = 0; i < options.files; ++i) {
    const fs::path path = root / "many" / ("f" + std::to_string(i) + ".log");
    std::ofstream(path) << "seq=0 start\n";
    many.followed.push_back(path);
    if (i < options.written)
      many.written.push_back(path);
  }
  Measure(neighbour, options);
  Measure(many, options);
  fs::remove_all(root);
  return 0;
}
