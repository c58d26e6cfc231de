// What the window benchmarks share: the rule, prompts that answer nothing, the longest gap of the
// user-interface thread, and the process's resident memory.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "bench/ui_gap_probe.h"
#include "view/user_prompts.h"

namespace skerrivel::bench {

using namespace std::chrono_literals;

// The rule of compare.sh: user, host, status, path, took.
inline constexpr const char* kRule =
    "[RULE]\nSTART=[\nKEY1=user=\nKEY1_=~\nKEY2=host=\nKEY2_=~\nKEY3=status=\nKEY3_=~\n"
    "KEY4=path=\nKEY4_=~\nKEY5=took=\nKEY5_=ms\n";
// The same log with its time as key 1 (between "[" and "]"), for the chart: time, user, host,
// status, path.
inline constexpr const char* kTimeRule =
    "[RULE]\nSTART=[\nKEY1=[\nKEY1_=]\nKEY2=user=\nKEY2_=~\nKEY3=host=\nKEY3_=~\nKEY4=status=\n"
    "KEY4_=~\nKEY5=path=\nKEY5_=~\n";
inline constexpr int kTick = 5;  // ms

// Answers nothing, and says what it was told on stderr.
class SilentPrompts : public skerrivel::UserPrompts {
 public:
  QStringList ChooseFilesToOpen(QWidget*) override { return {}; }
  std::optional<QString> ChooseFolderToOpen(QWidget*) override { return std::nullopt; }
  std::optional<QString> ChooseCsvTarget(QWidget*) override { return std::nullopt; }
  std::optional<QString> ChooseChartTarget(QWidget*, skerrivel::ChartFile) override {
    return std::nullopt;
  }
  void Warn(QWidget*, const QString& text) override {
    std::fprintf(stderr, "warning: %s\n", text.toUtf8().constData());
  }
  void Inform(QWidget*, const QString&, const QString&) override {}
  bool Ask(QWidget*, const QString&) override { return false; }
  std::optional<skerrivel::NamedRuleEntry> AskRuleName(QWidget*, const QString&,
                                                       const skerrivel::NamedRuleEntry&) override {
    return std::nullopt;
  }
  bool EditRule(QWidget*, skerrivel::ProfileFile&) override { return false; }
  bool ReviewProposal(QWidget*, skerrivel::ProfileFile&, skerrivel::RuleProposal,
                      skerrivel::RuleSample, const QString&) override {
    return false;
  }
  bool EditConditions(QWidget*, skerrivel::SearchConditions&,
                      const std::array<std::string, skerrivel::kKeyCount>&,
                      const skerrivel::CodePage&) override {
    return false;
  }
  void ShowRecord(QWidget*, const std::array<std::string, skerrivel::kKeyCount>&,
                  const skerrivel::CodePage&) override {}
};

inline double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Gaps this long are explained on stderr once ExplainGaps was called.
inline constexpr auto kGapReported = 40ms;

// The longest time the user-interface thread went without handling its timer.
class GapWatch {
 public:
  GapWatch() {
    timer_.setInterval(kTick);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
      if (probe_)
        probe_->Tick();
    });
  }
  // From now on each long gap is explained (at a cost of its own on every tick and a watchdog
  // thread). On the user-interface thread.
  UiGapProbe& ExplainGaps() {
    if (!probe_)
      probe_ = std::make_unique<UiGapProbe>(kGapReported);
    return *probe_;
  }
  // step names the gaps the probe explains.
  void Start(const char* step = "a step") {
    longest_ = 0;
    if (probe_)
      probe_->Start(step);
    clock_.start();
    timer_.start();
  }
  // Lets the loop run a little so that what the step queued is handled too, then stops.
  qint64 Stop() {
    Settle(300ms);
    timer_.stop();
    if (probe_)
      probe_->Stop();
    longest_ = std::max(longest_, clock_.elapsed());
    return longest_ - kTick;
  }
  static void Settle(std::chrono::milliseconds time) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < time.count())
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

 private:
  std::unique_ptr<UiGapProbe> probe_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

}  // namespace skerrivel::bench
