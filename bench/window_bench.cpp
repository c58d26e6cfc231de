// skerrivel-window-bench: the real window over a big log, with a timer on the user-interface thread
// that records the longest gap between its ticks while the list opens, sorts, runs again and
// closes; and the process's resident memory between the steps. With --chart, the same with the
// chart open beside the list and the log's time as key 1, and steps of the chart's own; with
// --follow, the window following a growing log instead (window_follow_bench.cpp).
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "app/kep_app.h"
#include "app/main_frame.h"
#include "bench/ui_gap_probe.h"
#include "bench/window_bench_kit.h"
#include "bench/window_follow_bench.h"
#include "view/chart_feed.h"
#include "view/kep_view.h"

namespace {

constexpr int kPathColumn = 4;
// With the time as key 1, the path is column 5.
constexpr int kChartPathColumn = 5;

// Times each event it delivers, for the probe to name the longest one of a gap.
class TimedApplication : public QApplication {
 public:
  TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  void SetProbe(skerrivel::bench::UiGapProbe* probe) { probe_ = probe; }

  bool notify(QObject* receiver, QEvent* event) override {
    if (probe_ == nullptr || QThread::currentThread() != thread())
      return QApplication::notify(receiver, event);
    // Taken before delivery: the receiver may be gone after it.
    const char* receiverClass = receiver->metaObject()->className();
    const int type = static_cast<int>(event->type());
    const std::uint64_t ticks = probe_->ticks();
    QElapsedTimer took;
    took.start();
    const bool handled = QApplication::notify(receiver, event);
    probe_->Delivered(receiverClass, type, took.nsecsElapsed(), ticks);
    return handled;
  }

 private:
  skerrivel::bench::UiGapProbe* probe_ = nullptr;
};

// Runs the event loop until the chart's feed has sent a picture (the last of a step's work).
void WaitForChart(CKepView* view) {
  QEventLoop loop;
  const QMetaObject::Connection shown = QObject::connect(
      &view->chartFeed(), &skerrivel::ChartFeed::pictureReady, &loop, [&loop] { loop.quit(); });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(shown);
}

// The steps with the chart open: the list opened, sorted, the chart's unit changed, the chart
// closed and opened again over the whole list, and grouped runs of some 160 000 and 320 000
// groups (the largest groups) and of millions (the chart over time).
void RunChartSteps(CKepApp& app,
                   const std::function<void(const char*, const std::function<void()>&)>& step,
                   const std::string& log, const std::string& small) {
  CKepView* view = app.mainFrame()->view();
  QDockWidget* dock = app.mainFrame()->chartDock();
  dock->show();
  step("open the log, the chart open", [&] {
    view->OpenAndRun(log);
    WaitForChart(view);
  });
  std::printf("  rows: %zu\n", view->table().RowCount());
  step("scroll to the end", [&] {
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
    view->scrollToBottom();
  });
  step("sort by path (descending)", [&] { view->OnColumnClick(kChartPathColumn); });
  step("the chart by day", [&] {
    view->chartFeed().SetUnit(skerrivel::TimeUnit::kDay);
    WaitForChart(view);
  });
  step("close the chart", [&] { dock->hide(); });
  step("open the chart over the list", [&] {
    dock->show();
    WaitForChart(view);
  });
  step("re-run grouped on user, host and status", [&] {
    for (const int key : {1, 2, 3})
      app.conditions().group[skerrivel::KeyIndex{key}] = 1;
    view->OnRedisplay();
    WaitForChart(view);
  });
  std::printf("  groups: %zu\n", view->table().RowCount());
  step("sort by count (descending)",
       [&] { view->OnColumnClick(view->table().columns().valueColumns()); });
  step("re-run grouped on host and path", [&] {
    app.conditions().group = {};
    app.conditions().group[skerrivel::KeyIndex{2}] = 1;
    app.conditions().group[skerrivel::KeyIndex{4}] = 1;
    view->OnRedisplay();
    WaitForChart(view);
  });
  std::printf("  groups: %zu\n", view->table().RowCount());
  step("re-run grouped on time and status", [&] {
    app.conditions().group = {};
    app.conditions().group[skerrivel::KeyIndex{0}] = 1;
    app.conditions().group[skerrivel::KeyIndex{3}] = 1;
    view->OnRedisplay();
    WaitForChart(view);
  });
  std::printf("  groups: %zu\n", view->table().RowCount());
  step("open a 3-row file", [&] {
    app.conditions().group = {};
    view->OpenAndRun(small);
    WaitForChart(view);
  });
  step("close the window", [&] { app.mainFrame()->close(); });
  view->LeaveRowsToProcessExit();
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace skerrivel::bench;
  if (argc > 1 && std::string_view(argv[1]) == "--follow")
    return RunWindowFollowBench(argc, argv);
  const bool chart = argc > 1 && std::string_view(argv[1]) == "--chart";
  if (chart) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fputs(
        "Usage: skerrivel-window-bench [--chart] LOG [END-SHOT.png [FIRST-START-SHOT.png]]\n"
        "       skerrivel-window-bench --follow [--rows] [--chart | --chart-closed] "
        "[--no-gap-timer] "
        "[--by-event] "
        "[--rate LINES_PER_S] [--seconds S] [--rounds N] [--idle S] [FOLDER]\n",
        stderr);
    return 2;
  }
  const std::string log = argv[1];
  // A picture of the window with the list scrolled to its last row.
  const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  // The whole screen right after the start, with nothing stored: where the window opens.
  const QString firstShot = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
  TimedApplication application(argc, argv);
  {
    const std::string folder = settings.path().toStdString() + "/skerrivel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/kep.ini") << (chart ? kTimeRule : kRule);
  }
  const std::string small = settings.path().toStdString() + "/small.log";
  std::ofstream(small) << "[x] user=a host=b status=200 path=/ took=1ms\r\n"
                          "[x] user=c host=d status=404 path=/x took=2ms\r\n"
                          "[x] user=e host=f status=200 path=/y took=3ms\r\n";

  SilentPrompts prompts;
  CKepApp app(prompts);
  if (!app.InitInstance({QStringLiteral("skerrivel")}))
    return 1;
  CKepView* view = app.mainFrame()->view();
  GapWatch gaps;
  application.SetProbe(&gaps.ExplainGaps());
  // The window is taken apart after the probe has gone, and its events still pass through notify.
  const auto unsetProbe = qScopeGuard([&] { application.SetProbe(nullptr); });
  GapWatch::Settle(500ms);
  if (!firstShot.isEmpty())
    QGuiApplication::primaryScreen()->grabWindow(0).save(firstShot);
  const double before = ResidentMiB();

  const auto step = [&](const char* name, const std::function<void()>& work) {
    QElapsedTimer took;
    gaps.Start(name);
    took.start();
    work();
    const qint64 elapsed = took.elapsed();
    const qint64 gap = gaps.Stop();
    std::printf("%-44s %8.2f s   longest UI gap %5lld ms   RSS %7.0f MiB\n", name,
                static_cast<double>(elapsed) / 1000.0, static_cast<long long>(gap), ResidentMiB());
  };
  std::printf("%-44s %8s     %22s   RSS %7.0f MiB\n", "before", "", "", before);
  if (chart) {
    RunChartSteps(app, step, log, small);
    return 0;
  }
  step("open the log", [&] { view->OpenAndRun(log); });
  std::printf("  rows: %zu\n", view->table().RowCount());
  step("scroll to the end", [&] {
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
    view->scrollToBottom();
  });
  if (!shot.isEmpty()) {
    GapWatch::Settle(500ms);
    app.mainFrame()->grab().save(shot);
  }
  step("sort by path (descending)", [&] { view->OnColumnClick(kPathColumn); });
  step("sort by path (ascending)", [&] { view->OnColumnClick(kPathColumn); });
  step("re-run grouped on status", [&] {
    app.conditions().group[skerrivel::KeyIndex{2}] = 1;
    view->OnRedisplay();
  });
  step("open a 3-row file", [&] {
    app.conditions().group[skerrivel::KeyIndex{2}] = 0;
    view->OpenAndRun(small);
  });
  // The old table is freed on a thread of its own; give it a moment.
  GapWatch::Settle(2000ms);
  std::printf("%-44s %8s     %22s   RSS %7.0f MiB (%+.0f MiB from before)\n",
              "after replacing the table", "", "", ResidentMiB(), ResidentMiB() - before);
  step("open the log again", [&] { view->OpenAndRun(log); });
  step("close the window", [&] { app.mainFrame()->close(); });
  view->LeaveRowsToProcessExit();
  // What follows is the program's own end; the caller compares with the time the process ended.
  std::printf(
      "leaving main at %.3f\n",
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  std::fflush(stdout);
  return 0;
}
