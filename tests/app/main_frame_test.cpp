// The main window: commands and their enabling, keys, title, drops, bars and the command line.
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "app/user_history.h"
#include "app/user_settings.h"
#include "engine/profile/rule_library.h"
#include "engine/profile/rule_profile.h"
#include "os/system_calls.h"
#include "tests/app/app_test_fixture.h"
#include "tests/kit/threads.h"

namespace skerrivel::testing {
namespace {

// Three records whose second field repeats apple: opening them gives three rows, while grouping on
// that field leaves two. Tests that must tell two files apart use a single kiwi record as the
// other file, so the row count shows which one was loaded.
const std::vector<std::vector<std::string>> kFruit = {
    {"001", "apple", "10"}, {"002", "pear", "20"}, {"003", "apple", "30"}};

// Reads the bytes without newline translation. A file that cannot be opened reads as an empty
// string, with no error.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A drop of the urls on the window, as a file manager makes it.
void Drop(QWidget* window, const QList<QUrl>& urls) {
  // The events keep only a pointer to data, which works here because sendEvent handles each of
  // them before it returns. The enter event has to come first: QApplication delivers a drop to the
  // widget that accepted the enter, so without it the drop would reach nobody.
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  QApplication::processEvents();
}

QUrl FileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path));
}

class MainFrameTest : public AppTest {
 protected:
  // Keys reach the commands only in the active window; the list has the focus as after start.
  ::testing::AssertionResult ActivateWithFocusOnTheList() {
    QApplication::setActiveWindow(frame());
    // The outcome is returned rather than asserted here, since a fatal assertion would leave only
    // this helper; the caller's ASSERT_TRUE ends the test itself.
    if (!QTest::qWaitForWindowActive(frame()))
      return ::testing::AssertionFailure() << "the window did not become active";
    view()->setFocus();
    return ::testing::AssertionSuccess();
  }
};

// One way to bring a freshly started program into a state, with the enabling expected there.
// Search and Redisplay share a flag because they are expected to agree in each case.
struct StateCase {
  const char* name;
  std::function<void()> reach;
  bool searchAndRedisplay;
  bool csvOutput;
  // Following needs files whose text the list shows.
  bool follow;
};

TEST_F(MainFrameTest, CommandsAreEnabledByTheStateTheyNeed) {
  // Returns an action instead of opening at once: the table of cases is built before Start(), when
  // there is no application and view() would dereference a null pointer. The content is copied
  // into the action, which runs later.
  const auto open = [this](const std::string& content) {
    return [this, content] { view()->OpenAndRun(WriteFile("state.log", content)); };
  };
  // The zero byte is given with its length, as std::string("\0", 1); a plain "\0" literal would
  // end at the zero and add nothing to the text.
  const StateCase cases[] = {
      {"no file yet", [] {}, false, false, false},
      {"empty file", open(""), false, false, false},
      // The text counts as not loaded, yet its records made rows.
      {"first byte zero", open(std::string("\0", 1) + SampleText(kFruit)), false, true, false},
      {"failed read", [this] { view()->OpenAndRun((folder() / "missing.log").string()); }, false,
       false, false},
      {"rows", open(SampleText(kFruit)), true, true, true},
      {"text without a record", open("no records here\n"), true, false, true},
      // The file is still named for Redisplay, but its rows are gone.
      {"rows, then New",
       [this, open] {
         // The first pair of parentheses makes the action, the second runs it.
         open(SampleText(kFruit))();
         action(Command::kNew)->trigger();
       },
       true, false, false},
  };
  const Command always[] = {Command::kOpen,    Command::kSettings,  Command::kExit,
                            Command::kToolbar, Command::kStatusBar, Command::kAbout,
                            Command::kNew};
  const Command never[] = {Command::kSave,        Command::kUndo,  Command::kCut,
                           Command::kCopy,        Command::kPaste, Command::kNextPane,
                           Command::kPreviousPane};
  // Written once for all cases: the settings file belongs to the test's folder and outlasts each
  // Stop(). Without a rule, opening a file would ask for one instead of loading rows.
  WriteSampleRule();
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Start());
    c.reach();
    EXPECT_EQ(action(Command::kSearch)->isEnabled(), c.searchAndRedisplay);
    EXPECT_EQ(action(Command::kRedisplay)->isEnabled(), c.searchAndRedisplay);
    EXPECT_EQ(action(Command::kFollow)->isEnabled(), c.follow);
    EXPECT_EQ(action(Command::kCsvOutput)->isEnabled(), c.csvOutput);
    for (const Command command : always)
      EXPECT_TRUE(action(command)->isEnabled()) << static_cast<int>(command);
    for (const Command command : never)
      EXPECT_FALSE(action(command)->isEnabled()) << static_cast<int>(command);
    // Destroys the window, so that the next case starts with no file named and no rows left from
    // this one.
    Stop();
  }
}

// Counts the opens of one file while it lives; every call goes on to the system's own.
class OpenCounter {
 public:
  explicit OpenCounter(const std::filesystem::path& path) : replaced_(calls_) {
    path_ = path.string();
    opens_ = 0;
  }
  int opens() const { return opens_; }

 private:
  static int CountingOpen(const char* path, int flags, mode_t mode) {
    if (path_ == path)
      ++opens_;
    return os::RealSystemCalls().open(path, flags, mode);
  }
  static os::SystemCalls Counting() {
    os::SystemCalls calls = os::RealSystemCalls();
    calls.open = &CountingOpen;
    return calls;
  }

  static inline std::string path_;
  static inline std::atomic<int> opens_ = 0;
  const os::SystemCalls calls_ = Counting();
  os::ReplacedSystemCalls replaced_;
};

// The window reads kep.ini once at start, however many values it takes from it then (a kep.ini
// of tens of megabytes costs seconds a read); what is changed in it afterwards is still seen by
// the next column set-up and the next open.
TEST_F(MainFrameTest, StartReadsTheSettingsFileOnceAndLaterChangesAreSeen) {
  WriteSampleRule();
  const std::string file = WriteFile("fruit.log", SampleText(kFruit));
  {
    const OpenCounter counter(profile().path());
    ASSERT_TRUE(Start());
    EXPECT_EQ(counter.opens(), 1);
  }
  EXPECT_EQ(view()->table().columns().valueColumns(), 3);

  // Key 3 gone by hand while the window is open.
  WriteRule({{"KEY3", ""}});
  action(Command::kNew)->trigger();
  EXPECT_EQ(view()->table().columns().valueColumns(), 2);
  WriteRule({{"KEY3", "size:"}});
  prompts.filesToOpen = {QString::fromStdString(file)};
  action(Command::kOpen)->trigger();
  EXPECT_EQ(view()->table().columns().valueColumns(), 3);
  EXPECT_EQ(view()->table().RowCount(), 3u);
}

TEST_F(MainFrameTest, TitleFollowsOpenNewAndDrop) {
  WriteSampleRule();
  // The order of writing matters: the drop further down names second before first, and still
  // expects first, the older file, to lead.
  const std::string first = WriteFile("first.log", SampleText(kFruit));
  const std::string second = WriteFile("second.log", SampleText({{"009", "kiwi", "5"}}));
  ASSERT_TRUE(Start());
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");

  prompts.filesToOpen = {QString::fromStdString(first)};
  action(Command::kOpen)->trigger();
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(first));
  EXPECT_EQ(view()->table().RowCount(), 3u);

  // New empties the list and resets the title; Redisplay brings the same file back.
  action(Command::kNew)->trigger();
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");
  EXPECT_EQ(view()->table().RowCount(), 0u);
  action(Command::kRedisplay)->trigger();
  EXPECT_EQ(view()->table().RowCount(), 3u);
  // Redisplay reads the rows again but does not put the file's name back in the title that New has
  // reset.
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");

  // A cancelled file dialog changes nothing.
  prompts.filesToOpen.clear();
  action(Command::kOpen)->trigger();
  // The count covers both the successful Open above and this cancelled one, so the chooser was
  // really shown the second time.
  EXPECT_EQ(prompts.openChooserCalls, 2);
  EXPECT_EQ(view()->filePath(), first);

  // Every dropped file is opened, each once, the older first; a drop of no local file does
  // nothing.
  Drop(frame(), {FileUrl(second), FileUrl(first), FileUrl(first)});
  // The title names the leading file and counts the others: first and second are two distinct
  // files, hence one more.
  EXPECT_EQ(frame()->windowTitle(),
            "Skerrivel - " + QString::fromStdString(first) + " ほか 1 ファイル");
  // Three rows of first plus one of second. Had the file dropped twice been read twice, there
  // would be seven.
  EXPECT_EQ(view()->table().RowCount(), 4u);
  Drop(frame(), {FileUrl(second)});
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(second));
  EXPECT_EQ(view()->table().RowCount(), 1u);
  Drop(frame(), {QUrl("https://example.org/remote.log")});
  EXPECT_EQ(view()->filePaths(), std::vector<std::string>{second});

  // A dropped folder opens its files, beside a dropped file.
  const std::filesystem::path logs = folder() / "logs";
  std::filesystem::create_directory(logs);
  // Written after first.log, so that file leads below although the folder comes first in the drop.
  const std::string inFolder = WriteFile("logs/third.log", SampleText({{"010", "fig", "1"}}));
  Drop(frame(), {FileUrl(logs.string()), FileUrl(first)});
  EXPECT_EQ(view()->filePaths(), (std::vector<std::string>{first, inFolder}));
  EXPECT_EQ(view()->table().RowCount(), 4u);
}

TEST_F(MainFrameTest, DropWithoutARuleAsksForTheRuleAsOpenDoes) {
  // No sample rule is written here, so the drop gets as far as the warning and the rule dialog.
  // The bare title at the end shows that the file was not opened.
  ASSERT_TRUE(Start());
  Drop(frame(), {FileUrl(WriteFile("fruit.log", SampleText(kFruit)))});
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルールが設定されていません"});
  EXPECT_EQ(prompts.ruleDialogCalls, 1);
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");
}

TEST_F(MainFrameTest, DroppedFifoIsRefusedWithAMessageWithoutWaitingForAWriter) {
  WriteSampleRule();
  ASSERT_TRUE(Start());
  const std::string fifo = (folder() / "pipe").string();
  // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
  // does here. A program that opened it that way would hang this test rather than fail it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Drop(frame(), {FileUrl(fifo)});
  EXPECT_EQ(prompts.warnings, std::vector<QString>{QString::fromStdString(fifo) +
                                                   " は通常のファイルではないため開けません。"});
  // Redisplay stays off because a refused path does not become the current file.
  EXPECT_FALSE(action(Command::kRedisplay)->isEnabled());
}

TEST_F(MainFrameTest, CancelledRunSaysSoInTheStatusBarAndReenablesTheCommands) {
  WriteSampleRule();
  ASSERT_TRUE(Start());
  view()->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  // Set only after the first open has finished, so the cancel falls into the run that Redisplay
  // starts. The hook is called from within that run, which makes the cancel arrive while it is
  // still going.
  view()->runner().SetProgressHook([this] { view()->CancelRun(); });
  action(Command::kRedisplay)->trigger();
  EXPECT_EQ(frame()->runSummary(), "読み込みをキャンセルしました");
  EXPECT_EQ(view()->model()->rowCount(), 0);
  EXPECT_TRUE(action(Command::kSearch)->isEnabled());
  EXPECT_TRUE(action(Command::kRedisplay)->isEnabled());
  // The file is still named, so it can be searched and read again, but the cancelled run left no
  // rows to write out.
  EXPECT_FALSE(action(Command::kCsvOutput)->isEnabled());

  // Without clearing the hook, the next run would cancel itself as well.
  view()->runner().SetProgressHook({});
  action(Command::kRedisplay)->trigger();
  EXPECT_EQ(view()->model()->rowCount(), 3);
  EXPECT_TRUE(action(Command::kCsvOutput)->isEnabled());
  EXPECT_TRUE(frame()->runSummary().startsWith("3 行")) << frame()->runSummary().toStdString();
}

// Something the user does while a run goes on, once its progress dialog shows: the worker waits
// until the window has handled it, so that it falls inside the run. The window looks for the
// worker's request on a timer of its own rather than being handed a call by the worker: Qt frees
// a call posted from another thread by a reference count that ThreadSanitizer cannot see.
void DuringTheRun(CKepView* view, std::function<void()> act) {
  // The flags are shared because both lambdas outlive this function. asked lets the hook act once,
  // requested tells the window's timer to call act, and handled lets the worker go on. act must
  // not wait for the run to end: the worker is held until act returns, so each would wait for the
  // other.
  auto asked = std::make_shared<std::atomic<bool>>(false);
  auto requested = std::make_shared<std::atomic<bool>>(false);
  auto handled = std::make_shared<std::atomic<bool>>(false);
  auto* poll = new QTimer(view);
  QObject::connect(poll, &QTimer::timeout, view, [poll, act, requested, handled] {
    if (!requested->load())
      return;
    // Stopped before act runs, so that events processed inside act cannot fire the timer and call
    // act a second time. deleteLater is used because the timer is still in the middle of its own
    // signal.
    poll->stop();
    poll->deleteLater();
    act();
    handled->store(true);
  });
  poll->start(5);
  view->runner().SetProgressHook([asked, requested, handled] {
    // exchange returns the earlier value: false for the first call, which goes on, and true for
    // later ones, which return at once and do not slow the run further.
    if (asked->exchange(true))
      return;
    // Waiting 300 milliseconds longer than the dialog's delay gives the progress dialog time to
    // appear before act looks at the window.
    std::this_thread::sleep_for(WorkRunner::kDialogDelay + std::chrono::milliseconds(300));
    requested->store(true);
    while (!handled->load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

TEST_F(MainFrameTest, OpenDuringARunCancelsItAndOpensOnceItHasStopped) {
  WriteSampleRule();
  const std::string first = WriteFile("first.log", SampleText(kFruit));
  const std::string second = WriteFile("second.log", SampleText({{"009", "kiwi", "5"}}));
  // Open and the drop ask for second, which gives one row; Redisplay asks for first again, which
  // gives three. The expectations below are chosen by name accordingly.
  const struct {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      {"Open", [this, second] { view()->OpenAndRun(second); }},
      // Its command is disabled during a run; the request can still come from the program.
      {"Redisplay", [this] { view()->OnRedisplay(); }},
      {"a drop", [this, second] { Drop(frame(), {FileUrl(second)}); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(Start());
    view()->OpenAndRun(first);
    ASSERT_EQ(view()->table().RowCount(), 3u);
    QStringList summaries;
    // The connections hold these locals by reference and have no context object, so they last as
    // long as the view and its model. Stop() at the end of the pass destroys both before the
    // locals go out of scope.
    QObject::connect(view(), &CKepView::runSummaryChanged,
                     [&](const QString& text) { summaries << text; });
    int tableResets = 0;
    QObject::connect(view()->model(), &QAbstractItemModel::modelReset, [&] { ++tableResets; });

    DuringTheRun(view(), way.open);
    // Returns once this run has been cancelled by the request made inside it; the request itself
    // is carried out later, from the event loop.
    view()->OnRedisplay();
    view()->runner().SetProgressHook({});
    // The first run stopped and showed nothing; the request waits for its turn.
    ASSERT_FALSE(summaries.empty());
    EXPECT_EQ(summaries.front(), "読み込みをキャンセルしました");
    // Noted before the waiting request has its turn, so that the comparison below proves the new
    // rows came with a model reset of their own.
    const int resetsOfTheCancelledRun = tableResets;
    // The wait keeps processing events, which is what lets the postponed request start and finish.
    // The second summary marks its end.
    QTRY_VERIFY_WITH_TIMEOUT(summaries.size() == 2, 5000);
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses, not text.
    EXPECT_TRUE(summaries[1].startsWith(way.name == std::string("Redisplay") ? "3 行" : "1 行"))
        << summaries[1].toStdString();
    EXPECT_EQ(view()->table().RowCount(), way.name == std::string("Redisplay") ? 3u : 1u);
    EXPECT_GT(tableResets, resetsOfTheCancelledRun);
    EXPECT_FALSE(view()->IsRunning());
    Stop();
  }
}

TEST_F(MainFrameTest, CloseDuringARunCancelsItAndThenCloses) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  ASSERT_TRUE(Start());
  frame()->show();
  view()->OpenAndRun(path);
  ASSERT_EQ(view()->table().RowCount(), 3u);
  QStringList summaries;
  QObject::connect(view(), &CKepView::runSummaryChanged,
                   [&](const QString& text) { summaries << text; });
  bool closedDuringTheRun = false;
  bool dialogShown = false;
  const QWindow* blockingWindow = nullptr;
  // Only records what it sees; the checks follow after the run. Capturing locals by reference
  // works because OnRedisplay() below does not return before this has been called and the worker
  // released.
  DuringTheRun(view(), [&] {
    const QWidgetList windows = QApplication::topLevelWidgets();
    dialogShown = std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
      return qobject_cast<const QProgressDialog*>(w) != nullptr && w->isVisible();
    });
    // No modal window may stand in the way of the window system's close request.
    blockingWindow = QGuiApplication::modalWindow();
    QCloseEvent close;
    QApplication::sendEvent(frame(), &close);
    closedDuringTheRun = !frame()->isVisible();
  });
  view()->OnRedisplay();
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(blockingWindow, nullptr);
  EXPECT_FALSE(closedDuringTheRun) << "the window waits for the run to stop";
  // Exactly one summary: the close cancelled the run and no other run followed it.
  EXPECT_EQ(summaries, QStringList{"読み込みをキャンセルしました"});
  // The window closes from the event loop once the run has stopped, so the test has to keep
  // processing events until then.
  QTRY_VERIFY_WITH_TIMEOUT(!frame()->isVisible(), 5000);
  EXPECT_FALSE(view()->IsRunning());
}

TEST_F(MainFrameTest, KeysDoWhatTheMenusSay) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ActivateWithFocusOnTheList());

  prompts.filesToOpen = {QString::fromStdString(path)};
  // Keys go to the list, not to the frame, to show that the shortcuts work from where the focus
  // normally is. Each one is judged by its effect: a counter of the scripted user, or the rows.
  QTest::keyClick(view(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(prompts.openChooserCalls, 1);
  EXPECT_EQ(prompts.ruleDialogCalls, 0) << "Ctrl+O is Open, not Settings";
  ASSERT_EQ(view()->table().RowCount(), 3u);

  QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(prompts.conditionsKeyNames.size(), 1u);

  // The same file now holds one record instead of three, so a row count of 1 after F5 proves that
  // the file was read again and not merely redrawn.
  WriteFile("fruit.log", SampleText({{"009", "kiwi", "5"}}));
  QTest::keyClick(view(), Qt::Key_F5);
  EXPECT_EQ(view()->table().RowCount(), 1u);

  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  // Ctrl+C belongs to the CSV output here, not to Copy, so it must bring up the CSV chooser.
  EXPECT_EQ(prompts.csvChooserCalls, 1);

  QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(view()->table().RowCount(), 0u);
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");
}

TEST_F(MainFrameTest, KeysOfCommandsWithoutHandlerDoNothing) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  ASSERT_TRUE(Start());
  view()->OpenAndRun(path);
  ASSERT_TRUE(ActivateWithFocusOnTheList());
  // A current cell gives cut, copy or delete something to act on; without one, these keys might do
  // nothing for the wrong reason.
  view()->setCurrentIndex(view()->model()->index(1, 1));
  QApplication::clipboard()->setText("untouched");
  const std::string fileBefore = ReadAll(path);
  // Both files are compared byte for byte afterwards, so a key that saved or changed anything on
  // disk would show.
  const std::string settingsBefore = ReadAll(profile().path());

  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_S, Qt::ControlModifier},     {Qt::Key_Z, Qt::ControlModifier},
      {Qt::Key_Backspace, Qt::AltModifier}, {Qt::Key_X, Qt::ControlModifier},
      {Qt::Key_Delete, Qt::ShiftModifier},  {Qt::Key_Insert, Qt::ControlModifier},
      {Qt::Key_V, Qt::ControlModifier},     {Qt::Key_Insert, Qt::ShiftModifier},
      {Qt::Key_F6, Qt::NoModifier},         {Qt::Key_F6, Qt::ShiftModifier}};
  for (const auto& [key, modifiers] : keys)
    QTest::keyClick(view(), key, modifiers);

  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
  EXPECT_EQ(ReadAll(path), fileBefore);
  EXPECT_EQ(ReadAll(profile().path()), settingsBefore);
  EXPECT_EQ(view()->table().RowCount(), 3u);
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(path));
  // Counters of calls cannot be negative, so a sum of 0 means that none of the three dialogs was
  // asked for.
  EXPECT_EQ(prompts.openChooserCalls + prompts.csvChooserCalls + prompts.ruleDialogCalls, 0);
  EXPECT_TRUE(prompts.warnings.empty());
}

TEST_F(MainFrameTest, ToolbarButtonsInOrderWithPromptsAndTooltips) {
  ASSERT_TRUE(Start());
  struct Button {
    std::optional<Command> command;  // nullopt: a gap
    const char* tooltip;
    const char* prompt;
  };
  const Button expected[] = {
      {Command::kOpen, "開く", "既存のファイルを開く"},
      {Command::kCsvOutput, "CSV出力", "CSVファイルを出力する"},
      {std::nullopt, "", ""},
      {Command::kRedisplay, "再表示", "再表示する"},
      {Command::kFollow, "ファイルの追跡", "ファイルに追加された行を読み続ける"},
      {std::nullopt, "", ""},
      {Command::kSearch, "検索", "検索、グループ条件を設定する"},
      {std::nullopt, "", ""},
      {Command::kSettings, "設定", "設定する"},
      {std::nullopt, "", ""},
      {std::nullopt, "ルールの切り替え", ""},  // the choice of the named rule
      {std::nullopt, "", ""},
      {Command::kAbout, "バージョン情報", "プログラム情報、バージョン、著作権を表示します。"},
  };
  const QList<QAction*> buttons = frame()->toolBar()->actions();
  ASSERT_EQ(buttons.size(), static_cast<qsizetype>(std::size(expected)));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    QAction* button = buttons[static_cast<qsizetype>(i)];
    if (!expected[i].command && *expected[i].tooltip != '\0') {
      EXPECT_EQ(frame()->toolBar()->widgetForAction(button), frame()->ruleChoice());
      EXPECT_EQ(frame()->ruleChoice()->toolTip(), expected[i].tooltip);
      continue;
    }
    if (!expected[i].command) {
      EXPECT_TRUE(button->isSeparator());
      continue;
    }
    EXPECT_EQ(button, action(*expected[i].command));
    EXPECT_EQ(frame()->toolBar()->widgetForAction(button)->toolTip(), expected[i].tooltip);
    // The prompt reaches the status bar while the pointer rests on the button.
    button->showStatusText(frame()->toolBar()->widgetForAction(button));
    EXPECT_EQ(frame()->statusBar()->currentMessage(), expected[i].prompt);
  }
}

// The Rule menu lists the named rules with the active one checked, the toolbar's choice shows it,
// and choosing there or in the menu switches; Rename and Delete need an active named rule.
TEST_F(MainFrameTest, RuleMenuAndToolbarChoiceSwitchNamedRules) {
  WriteSampleRule();
  RuleLibrary library = RuleLibrary::Beside(profile().path());
  RuleForm other = LoadRuleForm(profile());
  other.beginTexts[0] = "name:";
  ASSERT_FALSE(library.Save("b-other", other, {}, false));
  ASSERT_FALSE(library.Save("a-sample", LoadRuleForm(profile()), {}, false));
  ASSERT_TRUE(Start());
  QMenu* rules = nullptr;
  for (QAction* menu : frame()->menuBar()->actions()) {
    if (menu->text() == "ルール(&R)")
      rules = menu->menu();
  }
  ASSERT_NE(rules, nullptr);
  QStringList entries;
  for (QAction* entry : rules->actions())
    entries << (entry->isSeparator() ? "-" : entry->text());
  EXPECT_EQ(entries, (QStringList{"名前を付けて保存(&A)...", "-", "切り替え(&S)",
                                  "名前の変更(&R)...", "削除(&D)"}));
  const auto checked = [&] {
    QStringList names;
    for (QAction* entry : frame()->switchRuleMenu()->actions())
      names << entry->text() + (entry->isChecked() ? "*" : "");
    return names;
  };
  EXPECT_EQ(checked(), (QStringList{"a-sample*", "b-other"}));
  EXPECT_EQ(frame()->ruleChoice()->currentText(), "a-sample");
  EXPECT_TRUE(action(Command::kRenameRule)->isEnabled());

  emit frame()->ruleChoice()->activated(1);
  EXPECT_EQ(LoadRule(profile()).keys[KeyIndex{0}].beginText, "name:");
  EXPECT_EQ(checked(), (QStringList{"a-sample", "b-other*"}));
  EXPECT_EQ(frame()->ruleChoice()->currentText(), "b-other");
  frame()->switchRuleMenu()->actions().at(0)->trigger();
  EXPECT_EQ(frame()->ruleChoice()->currentText(), "a-sample");

  // A rule of no name: the choice says so, Rename and Delete have nothing to act on.
  WriteRule({{"KEY1", "size:"}});
  view()->RefreshRules();
  EXPECT_EQ(frame()->ruleChoice()->currentText(), "(名前なし)");
  EXPECT_EQ(checked(), (QStringList{"a-sample", "b-other"}));
  EXPECT_FALSE(action(Command::kRenameRule)->isEnabled());
  EXPECT_FALSE(action(Command::kDeleteRule)->isEnabled());
}

TEST_F(MainFrameTest, HiddenBarsComeBackAtTheNextStart) {
  ASSERT_TRUE(Start());
  // A child widget counts as visible only while its window is shown; without this, the checks for
  // hidden bars would pass even if the commands did nothing.
  frame()->show();
  EXPECT_TRUE(action(Command::kToolbar)->isChecked());
  EXPECT_TRUE(action(Command::kStatusBar)->isChecked());
  action(Command::kToolbar)->trigger();
  action(Command::kStatusBar)->trigger();
  EXPECT_FALSE(frame()->toolBar()->isVisible());
  EXPECT_FALSE(frame()->statusBar()->isVisible());
  EXPECT_FALSE(action(Command::kToolbar)->isChecked());
  EXPECT_FALSE(action(Command::kStatusBar)->isChecked());
  Stop();

  ASSERT_TRUE(Start());
  // The bars were hidden when the last run ended, yet both are back: hiding them lasts for one
  // run. No show() is needed this time because start-up itself shows the window.
  EXPECT_TRUE(frame()->toolBar()->isVisible());
  EXPECT_TRUE(frame()->statusBar()->isVisible());
  EXPECT_TRUE(action(Command::kToolbar)->isChecked());
  EXPECT_EQ(frame()->toolBarArea(frame()->toolBar()), Qt::TopToolBarArea);
}

// The count bars are on at the first start; turned off, they stay off at the next, the View menu
// saying so with its check mark.
TEST_F(MainFrameTest, CountBarsAreOnAtFirstAndTurnedOffStayOff) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(action(Command::kCountBars)->isChecked());
  EXPECT_TRUE(view()->countBars());
  EXPECT_EQ(action(Command::kCountBars)->text(), "件数の棒(&B)");
  EXPECT_EQ(action(Command::kCountBars)->statusTip(), "件数のセルに棒と割合を表示する");
  action(Command::kCountBars)->trigger();
  EXPECT_FALSE(view()->countBars());
  EXPECT_FALSE(action(Command::kCountBars)->isChecked());
  Stop();

  ASSERT_TRUE(Start());
  EXPECT_FALSE(view()->countBars());
  EXPECT_FALSE(action(Command::kCountBars)->isChecked());
  action(Command::kCountBars)->trigger();
  Stop();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(view()->countBars());
}

// 表示 > グラフ opens the chart's dock beside the list, where it is counted; the menu or the
// dock's own close button closes it, and then nothing counts for it.
TEST_F(MainFrameTest, ChartOpensBesideTheListAndClosesByTheMenuOrItsCloseButton) {
  ASSERT_TRUE(Start());
  frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame()));
  QAction* chart = action(Command::kChart);
  EXPECT_EQ(chart->text(), "グラフ(&G)");
  EXPECT_TRUE(chart->isEnabled());
  EXPECT_FALSE(chart->isChecked());
  EXPECT_FALSE(frame()->chartDock()->isVisible());
  EXPECT_FALSE(view()->chartShown());
  chart->trigger();
  EXPECT_TRUE(frame()->chartDock()->isVisible());
  EXPECT_EQ(frame()->dockWidgetArea(frame()->chartDock()), Qt::RightDockWidgetArea);
  EXPECT_TRUE(view()->chartShown());
  EXPECT_TRUE(chart->isChecked());
  chart->trigger();
  EXPECT_FALSE(view()->chartShown());
  chart->trigger();
  frame()->chartDock()->close();
  EXPECT_FALSE(view()->chartShown());
  EXPECT_FALSE(chart->isChecked());
  // Closed at the next start, as the bars around the list are shown.
  Stop();
  ASSERT_TRUE(Start());
  EXPECT_FALSE(frame()->chartDock()->isVisible());
}

TEST_F(MainFrameTest, FileOnTheCommandLineIsPickedUpAsOpenDoes) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  ASSERT_TRUE(Start({QString::fromStdString(path)}));
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(path));
  // Checked straight after Start(), so the file has to be read completely before InitInstance
  // returns.
  EXPECT_EQ(view()->table().RowCount(), 3u);
  EXPECT_TRUE(action(Command::kRedisplay)->isEnabled());
  EXPECT_TRUE(prompts.warnings.empty());
  EXPECT_TRUE(frame()->isVisible());
}

TEST_F(MainFrameTest, CommandLineFileThatCannotBeReadLeavesTheWindowOpenAndEmpty) {
  WriteSampleRule();
  const std::string missing = (folder() / "missing.log").string();
  const std::string folderPath = folder().string();
  const struct {
    const char* name;
    std::string path;
    QString message;
  } cases[] = {
      {"missing", missing, QString::fromStdString(missing) + " が見つかりませんでした。"},
      // The test's folder holds only the settings' folders.
      {"folder without files", folderPath,
       QString::fromStdString(folderPath) + " には読み込めるファイルがありません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripted user belongs to the test and outlives Stop(), so the warning of the previous
    // case would otherwise still be in the list.
    prompts.warnings.clear();
    // Start-up has to succeed even though the file cannot be read: the failure is told to the user
    // and does not end the program.
    ASSERT_TRUE(Start({QString::fromStdString(c.path)}));
    EXPECT_EQ(prompts.warnings, std::vector<QString>{c.message});
    ASSERT_NE(app->mainFrame(), nullptr);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(view()->table().RowCount(), 0u);
    EXPECT_EQ(view()->model()->columnCount(), 4) << "the columns of the rule show";
    EXPECT_EQ(frame()->runSummary(), c.message);
    Stop();
  }
}

TEST_F(MainFrameTest, CommandLineFileWithoutARuleAsksForTheRuleAsOpenDoes) {
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  // Plays a user who fills in the rule. WriteString returns an error, so the negation turns "no
  // error" into true, and the dialog counts as accepted only when both entries were written.
  prompts.ruleDialog = [](ProfileFile& profile) {
    return !profile.WriteString("RULE", "KEY1", "id:") &&
           !profile.WriteString("RULE", "KEY1_", ",");
  };
  ASSERT_TRUE(Start({QString::fromStdString(path)}));
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルールが設定されていません"});
  EXPECT_EQ(prompts.ruleDialogCalls, 1);
  EXPECT_EQ(view()->table().RowCount(), 3u);
}

// The status bar's message pane after each kind of run, whatever ran before it.
TEST_F(MainFrameTest, StatusTellsWhatTheLastRunLeft) {
  WriteSampleRule();
  const std::string fruit = WriteFile("fruit.log", SampleText(kFruit));
  const std::string empty = WriteFile("empty.log", "");
  const std::string missing = (folder() / "missing.log").string();
  const QString missingMessage = QString::fromStdString(missing) + " が見つかりませんでした。";
  const QRegularExpression doneThree(QStringLiteral("^3 行  \\d+\\.\\d\\d 秒$"));
  const QRegularExpression doneNone(QStringLiteral("^0 行  \\d+\\.\\d\\d 秒$"));
  const QRegularExpression groupedTwo(QStringLiteral("^2 行（3 件を集計）  \\d+\\.\\d\\d 秒$"));
  struct Run {
    const char* name;
    std::function<void()> run;
    std::function<bool(const QString&)> matches;
  };
  const auto exactly = [](QString text) {
    return [text](const QString& shown) { return shown == text; };
  };
  const auto pattern = [](const QRegularExpression& re) {
    return [re](const QString& shown) { return re.match(shown).hasMatch(); };
  };
  const auto open = [this](const std::string& path) {
    return [this, path] {
      app->conditions() = SearchConditions{};
      view()->OpenAndRun(path);
    };
  };
  const Run runs[] = {
      {"done", open(fruit), pattern(doneThree)},
      {"empty", open(empty), pattern(doneNone)},
      {"failed", open(missing), exactly(missingMessage)},
      {"cancelled",
       [this, fruit, open] {
         view()->runner().SetProgressHook([this] { view()->CancelRun(); });
         open(fruit)();
         view()->runner().SetProgressHook({});
       },
       exactly("読み込みをキャンセルしました")},
      {"grouped",
       [this, fruit] {
         app->conditions() = SearchConditions{};
         app->conditions().group[KeyIndex{1}] = 1;
         view()->OpenAndRun(fruit);
       },
       pattern(groupedTwo)},
  };
  for (const Run& first : runs) {
    for (const Run& second : runs) {
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      ASSERT_TRUE(Start());
      EXPECT_EQ(frame()->runSummary(), "レディ");
      first.run();
      EXPECT_TRUE(first.matches(frame()->runSummary())) << frame()->runSummary().toStdString();
      // A note of an earlier command goes when the next run ends.
      if (view()->CanWriteCsv()) {
        prompts.csvTarget = QString::fromStdString((folder() / "report.csv").string());
        view()->runner().SetProgressHook([this] { view()->CancelRun(); });
        action(Command::kCsvOutput)->trigger();
        view()->runner().SetProgressHook({});
        EXPECT_TRUE(frame()->runSummary().endsWith("  CSV出力をキャンセルしました"))
            << frame()->runSummary().toStdString();
      }
      second.run();
      EXPECT_TRUE(second.matches(frame()->runSummary())) << frame()->runSummary().toStdString();
      EXPECT_EQ(frame()->statusBar()->currentMessage(), "");
      action(Command::kNew)->trigger();
      EXPECT_EQ(frame()->runSummary(), "レディ");
      Stop();
    }
  }
}

TEST_F(MainFrameTest, RecentFilesNewestFirstKeptBetweenRunsAndOpenedFromTheMenu) {
  WriteSampleRule();
  std::vector<std::string> paths;
  for (const char* name : {"a.log", "b.log", "c.log", "d.log", "e.log"})
    paths.push_back(WriteFile(name, SampleText(kFruit)));
  const auto entries = [this] {
    QStringList texts;
    for (const QAction* entry : frame()->recentFileActions())
      texts << entry->text();
    return texts;
  };
  // Builds the expected menu text: a number with a mnemonic, then the path. The number counts from
  // 1, while path is an index into paths from 0.
  const auto entry = [&](int number, std::size_t path) {
    return QStringLiteral("&%1 ").arg(number) + QString::fromStdString(paths[path]);
  };
  ASSERT_TRUE(Start());
  EXPECT_TRUE(entries().isEmpty());
  for (const std::string& path : paths)
    view()->OpenAndRun(path);
  // Opening one that is in the list already moves it to the top.
  view()->OpenAndRun(paths[2]);
  // After a, b, c, d, e the newest four are e, d, c, b, and a has dropped out. Opening c again
  // moves it up without a second entry, giving c, e, d, b, which are the indexes 2, 4, 3, 1.
  const QStringList expected = {entry(1, 2), entry(2, 4), entry(3, 3), entry(4, 1)};
  EXPECT_EQ(entries(), expected);
  Stop();

  ASSERT_TRUE(Start());
  EXPECT_EQ(entries(), expected);
  // The entries stand between the commands and Exit, in the File menu.
  const auto* fileMenu = qobject_cast<const QMenu*>(frame()->recentFileActions().front()->parent());
  ASSERT_NE(fileMenu, nullptr);
  const QList<QAction*> menu = fileMenu->actions();
  const qsizetype first = menu.indexOf(frame()->recentFileActions().front());
  EXPECT_GT(first, menu.indexOf(action(Command::kCsvOutput)));
  EXPECT_LT(menu.indexOf(frame()->recentFileActions().back()),
            menu.indexOf(action(Command::kExit)));
  // The second entry is e.log, index 4 of paths. Opening it from the menu moves it to the top like
  // any other open.
  frame()->recentFileActions()[1]->trigger();
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(paths[4]));
  EXPECT_EQ(view()->table().RowCount(), 3u);
  EXPECT_EQ(frame()->recentFileActions().front()->text(), entry(1, 4));
}

// What the list keeps opens the same files again: a relative name is kept from the folder it was
// named in, several files opened together are one entry, and a file that could not be opened is
// not kept at all.
TEST_F(MainFrameTest, RecentFilesOpenWhatWasOpenedWhereverTheProgramStarts) {
  WriteSampleRule();
  std::filesystem::create_directories(folder() / "logs");
  const std::string a = WriteFile("logs/a.log", SampleText(kFruit));
  const std::string b = WriteFile("logs/b.log", SampleText(kFruit));
  const auto entries = [this] {
    QStringList texts;
    for (const QAction* entry : frame()->recentFileActions())
      texts << entry->text();
    return texts;
  };
  const std::filesystem::path startedIn = std::filesystem::current_path();
  std::filesystem::current_path(folder());
  ASSERT_TRUE(Start({"./logs/a.log"}));
  view()->OpenAndRun({a, b});
  view()->OpenAndRun("logs/gone.log");
  EXPECT_EQ(prompts.warnings.size(), 1u);
  const QStringList expected = {
      QStringLiteral("&1 %1 ほか 1 ファイル").arg(QString::fromStdString(a)),
      QStringLiteral("&2 %1").arg(QString::fromStdString(a))};
  EXPECT_EQ(entries(), expected);
  Stop();

  std::filesystem::current_path(folder() / "logs");
  ASSERT_TRUE(Start());
  EXPECT_EQ(entries(), expected);
  frame()->recentFileActions()[1]->trigger();
  EXPECT_EQ(view()->filePaths(), std::vector<std::string>{a});
  EXPECT_EQ(view()->table().RowCount(), 3u);
  frame()->recentFileActions()[1]->trigger();
  EXPECT_EQ(view()->filePaths(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(view()->table().RowCount(), 6u);
  EXPECT_EQ(entries(), expected);
  std::filesystem::current_path(startedIn);
}

// The list an older version stored, one path an entry, is read as it was and kept in the new one.
TEST_F(MainFrameTest, RecentFilesOfAnOlderVersionAreKept) {
  {
    UserSettings settings;
    settings.setValue("RecentFiles/files", QStringList{"/data/b.log", "/data/a.log"});
  }
  ASSERT_TRUE(Start());
  QStringList texts;
  for (const QAction* entry : frame()->recentFileActions())
    texts << entry->text();
  EXPECT_EQ(texts, (QStringList{"&1 /data/b.log", "&2 /data/a.log"}));
  Stop();
  UserSettings settings;
  const QList<RecentOpen> added = AddRecentFile(settings, {"/data/c.log", "/data/d.log"});
  EXPECT_EQ(added,
            (QList<RecentOpen>{{"/data/c.log", "/data/d.log"}, {"/data/b.log"}, {"/data/a.log"}}));
  UserSettings again;
  EXPECT_EQ(LoadRecentFiles(again), added);
}

// A cancelled command is said beside the count of rows, which nothing covers, and a later one
// that is done is no longer said to be cancelled.
TEST_F(MainFrameTest, CancelledCommandIsSaidBesideTheRowsUntilOneIsDone) {
  WriteSampleRule();
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 60000; ++i)
    records.push_back({std::to_string(i), "n", "1"});
  ASSERT_TRUE(Start({QString::fromStdString(WriteFile("many.log", SampleText(records)))}));
  prompts.csvTarget = QString::fromStdString((folder() / "report.csv").string());
  view()->runner().SetProgressHook([this] { view()->CancelRun(); });
  action(Command::kCsvOutput)->trigger();
  EXPECT_EQ(frame()->statusBar()->currentMessage(), "") << "the count of rows is covered";
  EXPECT_TRUE(frame()->runSummary().startsWith("60,000 行  "))
      << frame()->runSummary().toStdString();
  EXPECT_TRUE(frame()->runSummary().endsWith("  CSV出力をキャンセルしました"))
      << frame()->runSummary().toStdString();
  view()->runner().SetProgressHook({});
  action(Command::kCsvOutput)->trigger();
  EXPECT_FALSE(frame()->runSummary().contains("キャンセル")) << frame()->runSummary().toStdString();
}

// Every file the status bar warns of, not only the first, is in a list the user can open from
// the bar; a run without warnings has no list.
TEST_F(MainFrameTest, WarnedFilesAreListedWhereTheUserCanOpenThem) {
  WriteSampleRule();
  std::vector<std::string> files = {WriteFile("good.log", SampleText(kFruit))};
  for (const char* name : {"other1.log", "other2.log", "other3.log"})
    files.push_back(WriteFile(name, "no records here\n"));
  files.push_back((folder() / "missing.log").string());
  ASSERT_TRUE(Start());
  frame()->show();
  view()->OpenAndRun(files);
  EXPECT_TRUE(frame()->runSummary().contains("ほか 2 ファイルにも警告があります"))
      << frame()->runSummary().toStdString();
  auto* button = frame()->statusBar()->findChild<QToolButton*>("warningListButton");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "警告 4 件");
  button->click();
  QApplication::processEvents();
  auto* list = frame()->findChild<QDialog*>("warningList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  const QString text = list->findChild<QPlainTextEdit*>()->toPlainText();
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 4) << text.toStdString();
  // In the order the files are read.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(lines[i].startsWith(QString::fromStdString(files[i + 1]) + " には")) << i;
  EXPECT_EQ(lines[3], QString::fromStdString(files[4]) + " が見つかりませんでした。");
  list->close();

  view()->OpenAndRun(files[0]);
  EXPECT_FALSE(button->isVisible());
}

TEST_F(MainFrameTest, ChoosersRememberTheirFoldersApart) {
  UserSettings settings;
  EXPECT_EQ(LastFolder(settings, Chooser::kOpen), "");
  RememberFolderOf(settings, Chooser::kOpen, "/data/logs/today.log");
  RememberFolderOf(settings, Chooser::kCsv, "/home/user/reports/report.csv");
  // A second settings object shows that the folders were stored, not just kept in the first
  // object. Each chooser must get back its own folder, although the CSV one was remembered last.
  UserSettings again;
  EXPECT_EQ(LastFolder(again, Chooser::kOpen), "/data/logs");
  EXPECT_EQ(LastFolder(again, Chooser::kCsv), "/home/user/reports");
}

TEST_F(MainFrameTest, StandardDialogsSpeakJapanese) {
  ASSERT_TRUE(Start());
  // This text comes from Qt's own translation context, not from the program's, so it is Japanese
  // only when start-up has loaded the translation for Qt's standard buttons too.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル");
  const QList<QLabel*> panes = frame()->statusBar()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(panes.begin(), panes.end(),
                          [](const QLabel* pane) { return pane->text() == "レディ"; }));
}

// Painting a large window starts no thread: the threads Qt paints with were started at start-up,
// where starting them during a run would make the window's thread wait for the process's
// memory-map lock behind the run's workers.
TEST_F(MainFrameTest, PaintingStartsNoThread) {
  ASSERT_TRUE(Start());
  frame()->resize(1600, 1000);
  frame()->show();
  // Counted only after the window is shown, so that threads started by showing it are not blamed
  // on painting.
  const std::size_t threadsBefore = ThreadCount();
  for (int i = 0; i < 3; ++i) {
    // grab() paints the window into a pixmap before it returns, so the painting is over when the
    // threads are counted. A null picture would mean that nothing was painted and that the count
    // proves nothing.
    const QPixmap picture = frame()->grab();
    ASSERT_FALSE(picture.isNull());
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
}  // namespace skerrivel::testing
