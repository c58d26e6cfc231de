// The window following a growing log: a writer thread appends log lines at a steady rate while the
// window follows the file, grouped on host and status or row by row. Measured: the lag from a
// batch being written to its records being in the list, the longest gap of the user-interface
// thread, and the process's processor time (the writer's thread taken out) against the window
// opening the same bytes once; the two alternate in rounds.
#include "bench/window_follow_bench.h"

#include <unistd.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/kep_app.h"
#include "app/main_frame.h"
#include "bench/log_appender.h"
#include "bench/log_lines.h"
#include "bench/window_bench_kit.h"
#include "view/kep_view.h"

namespace skerrivel::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  std::uint64_t rate = 200000;  // lines per second
  double seconds = 30;
  double idleSeconds = 0;  // then the window follows a file nobody writes, this long
  int rounds = 3;
  // The window opens the file this many times a round: one opening's processor time varies a
  // lot from one to the next, and the first is still the one the ratio is given against.
  int openings = 1;
  bool grouped = true;
  // Off: the 5 ms gap timer is not run while following (the longest gap is not measured), so that
  // its cost and the window's own wakes can be told apart.
  bool gapTimer = true;
  // The user-interface thread's processor time while following told by the event it handled.
  bool byEvent = false;
  // The chart open beside the list, the log's time as key 1: row by row the chart over time,
  // grouped on user, host and status (some 160 000 groups) the largest groups. chartClosed: the
  // same rule and groups with the chart closed, to tell what the chart costs.
  bool chart = false;
  bool chartClosed = false;
  fs::path folder = fs::temp_directory_path();
};

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate" && hasValue)
      options.rate = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seconds" && hasValue)
      options.seconds = std::strtod(argv[++i], nullptr);
    else if (arg == "--rounds" && hasValue)
      options.rounds = std::atoi(argv[++i]);
    else if (arg == "--openings" && hasValue)
      options.openings = std::atoi(argv[++i]);
    else if (arg == "--idle" && hasValue)
      options.idleSeconds = std::strtod(argv[++i], nullptr);
    else if (arg == "--rows")
      options.grouped = false;
    else if (arg == "--no-gap-timer")
      options.gapTimer = false;
    else if (arg == "--by-event")
      options.byEvent = true;
    else if (arg == "--chart")
      options.chart = true;
    else if (arg == "--chart-closed")
      options.chart = options.chartClosed = true;
    else if (!arg.starts_with("-"))
      options.folder = arg;
    else
      return false;
  }
  return options.rate > 0 && options.seconds > 0 && options.rounds > 0 && options.openings > 0;
}

// Takes the user-interface thread's processor time around each event it handles, by the event's
// type (the outermost delivery only: a paint within a queued call is the call's). What is left of
// the thread's time is the event loop's own: waiting, polling, timers' bookkeeping.
class CpuByEventApplication : public QApplication {
 public:
  CpuByEventApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  struct Spent {
    double seconds = 0;
    std::uint64_t events = 0;
  };
  void Count(bool on) {
    counting_ = on;
    if (on)
      spent_.clear();
  }
  const std::map<int, Spent>& spent() const { return spent_; }

  bool notify(QObject* receiver, QEvent* event) override {
    if (!counting_ || inside_ || QThread::currentThread() != thread())
      return QApplication::notify(receiver, event);
    const int type = static_cast<int>(event->type());
    inside_ = true;
    const double before = ThreadCpuSeconds();
    const bool handled = QApplication::notify(receiver, event);
    Spent& spent = spent_[type];
    spent.seconds += ThreadCpuSeconds() - before;
    ++spent.events;
    inside_ = false;
    return handled;
  }

 private:
  bool counting_ = false;
  bool inside_ = false;
  std::map<int, Spent> spent_;
};

// "UpdateRequest 0.012 s (67), MetaCall ...": the event types that took the most, and the rest.
void PrintCpuByEvent(const std::map<int, CpuByEventApplication::Spent>& spent, double uiCpu) {
  std::vector<std::pair<int, CpuByEventApplication::Spent>> types(spent.begin(), spent.end());
  std::sort(types.begin(), types.end(),
            [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
  const QMetaEnum names = QMetaEnum::fromType<QEvent::Type>();
  double inEvents = 0;
  std::printf("  the user-interface thread by event:");
  for (std::size_t i = 0; i < types.size(); ++i) {
    inEvents += types[i].second.seconds;
    if (i < 6) {
      const char* name = names.valueToKey(types[i].first);
      std::printf(" %s %.3f s (%llu),", name ? name : std::to_string(types[i].first).c_str(),
                  types[i].second.seconds, static_cast<unsigned long long>(types[i].second.events));
    }
  }
  std::printf(" all events %.3f s; the event loop's own %.3f s\n", inEvents, uiCpu - inEvents);
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The records in the list: its rows, or grouping, the sum of its counts.
std::uint64_t ShownRecords(const ResultTable& table) {
  if (!table.columns().grouping())
    return table.RowCount();
  std::uint64_t records = 0;
  for (std::size_t row = 0; row < table.RowCount(); ++row)
    records += table.Count(row);
  return records;
}

// Runs the event loop, without spinning, until done() or patience passes; whether done.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  QEventLoop loop;
  QTimer check;
  const auto end = Clock::now() + patience;
  bool met = done();
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    met = done();
    if (met || Clock::now() >= end)
      loop.quit();
  });
  if (!met) {
    check.start(50);
    loop.exec();
  }
  return met;
}

// When the list had how many of the appended records.
struct Shown {
  Clock::time_point at;
  std::uint64_t records;
};

struct Round {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  double followCpu = 0;            // the process while following, the writer's thread taken out
  double followUiCpu = 0;          // of which the user-interface thread's
  std::vector<double> pickUpCpus;  // the process while the window opens the whole file, each time
  double medianLag = 0;
  double maxLag = 0;
  qint64 longestGap = 0;  // ms

  // The opening the ratio is given against: the first.
  double PickUpCpu() const { return pickUpCpus.front(); }
};

// From each batch written to the list holding its records; the last record of a batch is still
// open (its end unknown until the next begins), so it is not waited for.
std::vector<double> Lags(const std::vector<WrittenMark>& written, const std::vector<Shown>& shown) {
  std::vector<double> lags;
  auto seen = shown.begin();
  for (const WrittenMark& mark : written) {
    if (mark.lines == 0)
      continue;
    while (seen != shown.end() && seen->records + 1 < mark.lines)
      ++seen;
    if (seen == shown.end())
      break;
    lags.push_back(std::max(0.0, Seconds(seen->at - mark.at)));
  }
  return lags;
}

class Bench {
 public:
  Bench(CpuByEventApplication& application, CKepApp& app, const Options& options,
        const fs::path& scratch)
      : application_(application),
        app_(app),
        view_(app.mainFrame()->view()),
        options_(options),
        log_(options.folder / ("skerrivel-window-follow-" + std::to_string(::getpid()) + ".log")),
        small_(scratch / "small.log") {
    std::ofstream(small_) << "[x] user=a host=b status=200 path=/ took=1ms\r\n";
    const std::vector<int> grouped =
        options.chart ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2};
    for (const int key : grouped)
      app_.conditions().group[KeyIndex{key}] = options.grouped ? 1 : 0;
    if (options.chart && !options.chartClosed)
      app_.mainFrame()->chartDock()->show();
  }
  ~Bench() { fs::remove(log_); }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Processor time per second of the gap timer (unless left out) and the loop's own checks, with
  // nothing else.
  double ApparatusCpuPerSecond() {
    const double before = ProcessCpuSeconds();
    if (options_.gapTimer)
      gaps_.Start();
    RunUntil([] { return false; }, 3s);
    const double cpu = ProcessCpuSeconds() - before;
    if (options_.gapTimer)
      gaps_.Stop();
    return cpu / 3;
  }

  // false: the list did not end up with every record written.
  bool Run(Round& round) {
    if (!Follow(round))
      return false;
    for (int opening = 0; opening < options_.openings; ++opening) {
      if (!PickUp(round))
        return false;
    }
    return true;
  }

  // The process's processor time while the window follows a file that nobody writes to; no timer
  // of the bench's runs meanwhile.
  double IdleCpu(double seconds) {
    view_->OpenAndRun({small_.string()});
    view_->OnFollow();
    RunUntil([] { return false; }, 1s);  // following has settled
    const double before = ProcessCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::duration<double>(seconds)),
                       &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = ProcessCpuSeconds() - before;
    view_->OnFollow();
    return cpu;
  }

 private:
  bool Follow(Round& round) {
    fs::remove(log_);
    {
      std::string first;
      LogWriter(LogVariant::kPlain, 2).AppendRecord(first);
      std::ofstream(log_) << first;
    }
    view_->OpenAndRun({log_.string()});
    const std::uint64_t before = ShownRecords(view_->table());
    view_->scrollToBottom();
    std::vector<Shown> shown;
    // A batch has joined the list when the model tells the view of it: counts changed, groups
    // added, rows added.
    const auto joined = [&] {
      shown.push_back({Clock::now(), ShownRecords(view_->table()) - before});
    };
    const QAbstractItemModel* model = view_->model();
    const std::vector<QMetaObject::Connection> taken = {
        QObject::connect(model, &QAbstractItemModel::dataChanged, joined),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, joined),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, joined)};
    view_->OnFollow();
    const double cpuBefore = ProcessCpuSeconds();
    const double uiCpuBefore = ThreadCpuSeconds();
    if (options_.gapTimer)
      gaps_.Start();
    application_.Count(options_.byEvent);
    std::vector<WrittenMark> written;
    bool complete = false;
    {
      LogAppender writer(log_, options_.rate, options_.seconds);
      const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::duration<double>(options_.seconds + 60));
      RunUntil([&] { return writer.done(); }, patience);
      complete = RunUntil(
          [&] { return ShownRecords(view_->table()) - before + 1 >= writer.lines(); }, 20s);
      round.followCpu = ProcessCpuSeconds() - cpuBefore - writer.cpuSeconds();
      round.followUiCpu = ThreadCpuSeconds() - uiCpuBefore;
      application_.Count(false);
      round.lines = writer.lines();
      round.bytes = writer.bytes();
      written = writer.marks();
    }
    if (options_.gapTimer)
      round.longestGap = gaps_.Stop();
    for (const QMetaObject::Connection& connection : taken)
      QObject::disconnect(connection);
    view_->OnFollow();  // off: the last record joins
    const std::vector<double> lags = Lags(written, shown);
    round.medianLag = Median(lags);
    round.maxLag = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
    const std::uint64_t records = ShownRecords(view_->table()) - before;
    if (!complete || records != round.lines) {
      std::fprintf(stderr, "following showed %llu of %llu records\n",
                   static_cast<unsigned long long>(records),
                   static_cast<unsigned long long>(round.lines));
      return false;
    }
    return true;
  }

  bool PickUp(Round& round) {
    Release();
    const double before = ProcessCpuSeconds();
    view_->OpenAndRun({log_.string()});
    // What the run queued for the list is part of it.
    RunUntil([] { return false; }, 200ms);
    round.pickUpCpus.push_back(ProcessCpuSeconds() - before);
    const std::uint64_t records = ShownRecords(view_->table());
    Release();
    if (records != round.lines + 1) {
      std::fprintf(stderr, "the pick-up showed %llu of %llu records\n",
                   static_cast<unsigned long long>(records),
                   static_cast<unsigned long long>(round.lines + 1));
      return false;
    }
    return true;
  }

  // A small file in the list, the big table freed (on a thread of its own) before going on.
  void Release() {
    view_->OpenAndRun({small_.string()});
    RunUntil([] { return false; }, 2s);
  }

  CpuByEventApplication& application_;
  CKepApp& app_;
  CKepView* view_;
  const Options& options_;
  const fs::path log_;
  const fs::path small_;
  GapWatch gaps_;
};

}  // namespace

int RunWindowFollowBench(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fputs(
        "Usage: skerrivel-window-bench --follow [--rows] [--chart | --chart-closed] "
        "[--no-gap-timer] "
        "[--by-event] "
        "[--rate LINES_PER_S] [--seconds S] [--rounds N] [--openings N] [--idle S] [FOLDER]\n"
        "The window follows a log written at the rate (default 200000 lines/s for 30 s) in FOLDER\n"
        "(default: $TMPDIR), grouped on host and status (--rows: row by row), against the window\n"
        "opening the same bytes once, in rounds (default 3). --no-gap-timer: the user-interface\n"
        "thread's gaps are not timed, to see what the window costs without the timer's wakes;\n"
        "--by-event: that thread's processor time told by the events it handled. --idle S: then\n"
        "the window follows a file nobody writes for S seconds (default: not). --openings N: the\n"
        "window opens the file N times a round (default 1); the ratio stays against the first,\n"
        "and is given against their median too. --chart: the chart open beside the list, the "
        "log's\n"
        "time as key 1; grouped, on user, host and status. --chart-closed: the same, the chart\n"
        "closed.\n",
        stderr);
    return 2;
  }
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
  CpuByEventApplication application(argc, argv);
  {
    const std::string folder = settings.path().toStdString() + "/skerrivel";
    fs::create_directories(folder);
    std::ofstream(folder + "/kep.ini") << (options.chart ? kTimeRule : kRule);
  }
  SilentPrompts prompts;
  CKepApp app(prompts);
  if (!app.InitInstance({QStringLiteral("skerrivel")}))
    return 1;
  GapWatch::Settle(500ms);
  Bench bench(application, app, options, settings.path().toStdString());
  const double apparatus = bench.ApparatusCpuPerSecond();
  std::printf(
      "%s%s; the %s alone: %.4f s CPU per second\n",
      options.grouped
          ? (options.chart ? "grouped on user, host and status" : "grouped on host and status")
          : "row by row",
      options.chart ? (options.chartClosed ? ", the chart closed" : ", the chart open") : "",
      options.gapTimer ? "gap timer and the loop's checks" : "loop's checks (no gap timer)",
      apparatus);
  std::vector<double> ratios;
  std::vector<double> netRatios;
  std::vector<double> follows;
  std::vector<double> uiFollows;
  std::vector<double> pickUps;
  std::vector<double> medianPickUps;  // each round's median opening (--openings)
  std::vector<double> medianNetRatios;
  std::vector<double> lags;
  std::vector<double> gaps;
  double maxLag = 0;
  for (int number = 1; number <= options.rounds; ++number) {
    Round round;
    if (!bench.Run(round))
      return 1;
    // The timer runs only while following: its own cost is not the window's.
    const double net = round.followCpu - apparatus * options.seconds;
    std::printf(
        "round %d: %llu lines, %.0f MB; following %.3f s CPU (%.3f s without the %s; the "
        "user-interface thread %.3f s), opening %.3f s CPU, ratio %.2f (%.2f); lag median %.0f "
        "ms, max %.0f ms; longest UI gap %s\n",
        number, static_cast<unsigned long long>(round.lines),
        static_cast<double>(round.bytes) / 1e6, round.followCpu, net,
        options.gapTimer ? "gap timer" : "loop's checks", round.followUiCpu, round.PickUpCpu(),
        round.followCpu / round.PickUpCpu(), net / round.PickUpCpu(), round.medianLag * 1e3,
        round.maxLag * 1e3,
        options.gapTimer ? (std::to_string(round.longestGap) + " ms").c_str() : "not measured");
    if (options.openings > 1) {
      const double median = Median(round.pickUpCpus);
      std::printf("  openings:");
      for (const double cpu : round.pickUpCpus)
        std::printf(" %.3f", cpu);
      std::printf(" s CPU, median %.3f s; ratio to the median %.2f (%.2f)\n", median,
                  round.followCpu / median, net / median);
      medianPickUps.push_back(median);
      medianNetRatios.push_back(net / median);
    }
    if (options.byEvent)
      PrintCpuByEvent(application.spent(), round.followUiCpu);
    std::fflush(stdout);
    follows.push_back(round.followCpu);
    uiFollows.push_back(round.followUiCpu);
    pickUps.push_back(round.PickUpCpu());
    ratios.push_back(round.followCpu / round.PickUpCpu());
    netRatios.push_back(net / round.PickUpCpu());
    lags.push_back(round.medianLag);
    gaps.push_back(static_cast<double>(round.longestGap));
    maxLag = std::max(maxLag, round.maxLag);
  }
  std::printf(
      "median of %d rounds: following %.3f s CPU (the user-interface thread %.3f s), opening %.3f "
      "s CPU, ratio %.2f (%.2f without the %s); lag median %.0f ms, max over all rounds %.0f ms",
      options.rounds, Median(follows), Median(uiFollows), Median(pickUps), Median(ratios),
      Median(netRatios), options.gapTimer ? "gap timer" : "loop's checks", Median(lags) * 1e3,
      maxLag * 1e3);
  if (options.gapTimer) {
    std::printf("; longest UI gap median %.0f ms, max %.0f ms", Median(gaps),
                *std::max_element(gaps.begin(), gaps.end()));
  }
  if (options.openings > 1) {
    std::printf("; %d openings a round: median opening %.3f s CPU, ratio to it %.2f net",
                options.openings, Median(medianPickUps), Median(medianNetRatios));
  }
  std::printf("\n");
  if (options.idleSeconds > 0) {
    const double idle = bench.IdleCpu(options.idleSeconds);
    std::printf("idle following: %.4f s CPU over %.0f s = %.4f%%\n", idle, options.idleSeconds,
                100.0 * idle / options.idleSeconds);
  }
  app.mainFrame()->close();
  return 0;
}

}  // namespace skerrivel::bench
