// The pick-up off the user-interface thread: the window stays live, the progress dialog comes
// only for a long run, shows how far it got, and Esc or Cancel stops the work.
#include "view/work_runner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

using namespace std::chrono_literals;

QProgressDialog* VisibleProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
      return dialog;
  }
  return nullptr;
}

// Work that reports half of the text done until it is told to stop.
PickUpOutcome WorkUntilCancelled(const ProgressKeepGoing& progress) {
  while (progress(50, 100))
    std::this_thread::sleep_for(5ms);
  PickUpOutcome outcome;
  outcome.status = RunStatus::kCancelled;
  outcome.textLoaded = true;
  return outcome;
}

using WorkRunnerTest = GuiTest;

TEST_F(WorkRunnerTest, ShortRunKeepsTheWindowLiveAndShowsNoDialog) {
  // The process's first dialog loads fonts and style while the work already runs; under
  // ThreadSanitizer that takes longer than the whole work, which would end before any tick.
  { QProgressDialog warmUp; }
  QWidget window;
  WorkRunner runner;
  std::atomic<int> ticks = 0;
  bool dialogSeen = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    ++ticks;
    dialogSeen = dialogSeen || VisibleProgressDialog() != nullptr;
  });
  watcher.start(20);
  const auto start = std::chrono::steady_clock::now();
  // The work lasts until the window has handled a few timer events (a loaded machine may take
  // long for that), and gives up after seconds if it never does.
  const PickUpOutcome outcome =
      runner.Run(&window, "short.log", [&](const ProgressKeepGoing& progress) {
        for (int i = 0; i < 500 && ticks.load() < 3; ++i) {
          EXPECT_TRUE(progress(static_cast<std::uint64_t>(i), 500));
          std::this_thread::sleep_for(10ms);
        }
        PickUpOutcome done;
        done.bytesRead = 42;
        done.textLoaded = true;
        return done;
      });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.status, RunStatus::kDone);
  EXPECT_EQ(outcome.bytesRead, 42u);
  EXPECT_TRUE(outcome.textLoaded);
  EXPECT_GE(ticks.load(), 3) << "events went on being handled during the run";
  // No dialog for work done within the delay (on a machine too loaded for that, it is due).
  if (elapsed < WorkRunner::kDialogDelay) {
    EXPECT_FALSE(dialogSeen);
  }
  EXPECT_FALSE(runner.IsRunning());
}

// On busy cores the window's thread comes first: the work runs at a lower priority, the window's
// thread keeps its own.
TEST_F(WorkRunnerTest, WorkRunsBelowTheWindowsPriority) {
  const auto niceOfThisThread = [] {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  };
  const int window = niceOfThisThread();
  if (window >= 5)
    GTEST_SKIP() << "the tests already run in the background (nice " << window << ")";
  int work = window;
  WorkRunner runner;
  runner.Run(nullptr, QStringLiteral("priority"), false,
             [&](const ProgressKeepGoing&) { work = niceOfThisThread(); });
  EXPECT_GT(work, window);
  EXPECT_EQ(niceOfThisThread(), window);
}

// Every way the user can dismiss the progress dialog stops the work. Esc is handled by the
// dialog's own shortcut while its window is active and as a plain reject before that.
TEST_F(WorkRunnerTest, LongRunShowsProgressAfterTheDelayAndTheUserCancels) {
  struct Dismissal {
    const char* name;
    std::function<bool(QProgressDialog*)> readyFor;
    std::function<void(QProgressDialog*)> act;
  };
  const auto always = [](QProgressDialog*) { return true; };
  const std::vector<Dismissal> dismissals = {
      {"Esc in the active dialog",
       [](QProgressDialog* dialog) { return QApplication::activeWindow() == dialog; },
       [](QProgressDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"Esc before the dialog is active", always,
       [](QProgressDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"the dialog rejected", always, [](QProgressDialog* dialog) { dialog->reject(); }},
      {"キャンセル clicked", always,
       [](QProgressDialog* dialog) {
         for (QPushButton* button : dialog->findChildren<QPushButton*>())
           QTest::mouseClick(button, Qt::LeftButton);
       }},
  };
  for (const Dismissal& dismissal : dismissals) {
    SCOPED_TRACE(dismissal.name);
    QWidget window;
    QPushButton* command = new QPushButton("command", &window);
    int commandsRun = 0;
    QObject::connect(command, &QPushButton::clicked, [&] { ++commandsRun; });
    window.show();
    WorkRunner runner;
    QElapsedTimer clock;
    std::optional<qint64> shownAfter;
    QString label;
    bool labelAsWritten = false;
    int value = -1;
    bool runningMeanwhile = false;
    bool acted = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      // The work below runs until cancelled: never let a lost dismissal hang the test.
      if (clock.elapsed() > 20'000 && runner.IsRunning()) {
        ADD_FAILURE() << "the run was not cancelled";
        runner.Cancel();
        return;
      }
      QProgressDialog* dialog = VisibleProgressDialog();
      if (dialog == nullptr || acted)
        return;
      if (!shownAfter) {
        shownAfter = clock.elapsed();
        label = dialog->labelText();
        const auto* pane = dialog->findChild<QLabel*>();
        labelAsWritten = pane && ShowsTextAsWritten(*pane);
        value = dialog->value();
        runningMeanwhile = runner.IsRunning();
        // Clicks and keys meant for the window wait until the work is over.
        QTest::mouseClick(command, Qt::LeftButton);
        QTest::keyClick(command, Qt::Key_Space);
      }
      if (!dismissal.readyFor(dialog))
        return;
      acted = true;
      dismissal.act(dialog);
    });
    watcher.start(20);
    clock.start();
    // A file's name that looks like markup is shown as named.
    const PickUpOutcome outcome = runner.Run(&window, "<b>big</b>.log", WorkUntilCancelled);
    ASSERT_TRUE(shownAfter.has_value());
    EXPECT_GE(*shownAfter, std::chrono::milliseconds(WorkRunner::kDialogDelay).count());
    EXPECT_TRUE(label.contains("<b>big</b>.log")) << label.toStdString();
    EXPECT_TRUE(labelAsWritten);
    EXPECT_EQ(value, 50);
    EXPECT_EQ(commandsRun, 0);
    EXPECT_TRUE(runningMeanwhile);
    EXPECT_TRUE(acted);
    EXPECT_EQ(outcome.status, RunStatus::kCancelled);
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
    EXPECT_FALSE(runner.IsRunning());
  }
}

TEST_F(WorkRunnerTest, WorkThatCannotStopShowsABusyDialogWithoutCancel) {
  QWidget window;
  WorkRunner runner;
  std::atomic<bool> release{false};
  std::optional<bool> busy;
  std::optional<bool> cancelButtonShown;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QProgressDialog* dialog = VisibleProgressDialog();
    if (dialog == nullptr || busy)
      return;
    busy = dialog->minimum() == 0 && dialog->maximum() == 0;
    bool shown = false;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
      shown = shown || button->isVisible();
    cancelButtonShown = shown;
    release.store(true);
  });
  watcher.start(20);
  runner.Run(&window, "sorting", false, [&](const ProgressKeepGoing&) {
    while (!release.load())
      std::this_thread::sleep_for(5ms);
  });
  ASSERT_TRUE(busy.has_value());
  EXPECT_TRUE(*busy);
  EXPECT_FALSE(*cancelButtonShown);
  EXPECT_FALSE(runner.IsRunning());
}

TEST_F(WorkRunnerTest, CancelFromTheWindowStopsTheWorkBeforeTheDialogShows) {
  QWidget window;
  WorkRunner runner;
  QTimer::singleShot(50, [&] { runner.Cancel(); });
  const PickUpOutcome outcome = runner.Run(&window, "big.log", WorkUntilCancelled);
  EXPECT_EQ(outcome.status, RunStatus::kCancelled);
  // A later run starts afresh, not cancelled at once.
  int reports = 0;
  const PickUpOutcome next = runner.Run(&window, "big.log", [&](const ProgressKeepGoing& progress) {
    while (reports < 3 && progress(1, 2))
      ++reports;
    return PickUpOutcome{};
  });
  EXPECT_EQ(next.status, RunStatus::kDone);
  EXPECT_EQ(reports, 3);
}

}  // namespace
}  // namespace skerrivel::testing
