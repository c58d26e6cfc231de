// The main window: commands and their enabling, keys, title, drops, bars and the command line.
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <fstream>

#include "tests/app/app_test_fixture.h"

namespace skerrivel::testing {
namespace {

const std::vector<std::vector<std::string>> kFruit = {
    {"001", "apple", "10"}, {"002", "pear", "20"}, {"003", "apple", "30"}};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A drop of the urls on the window, as a file manager makes it.
void Drop(QWidget* window, const QList<QUrl>& urls) {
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
    if (!QTest::qWaitForWindowActive(frame()))
      return ::testing::AssertionFailure() << "the window did not become active";
    view()->setFocus();
    return ::testing::AssertionSuccess();
  }
};

struct StateCase {
  const char* name;
  std::function<void()> reach;
  bool searchAndRedisplay;
  bool csvOutput;
};

TEST_F(MainFrameTest, CommandsAreEnabledByTheStateTheyNeed) {
  const auto open = [this](const std::string& content) {
    return [this, content] { view()->OpenAndRun(WriteFile("state.log", content)); };
  };
  const StateCase cases[] = {
      {"no file yet", [] {}, false, false},
      {"empty file", open(""), false, false},
      // The text counts as not loaded, yet its records made rows.
      {"first byte zero", open(std::string("\0", 1) + SampleText(kFruit)), false, true},
      {"failed read", [this] { view()->OpenAndRun((folder() / "missing.log").string()); }, false,
       false},
      {"rows", open(SampleText(kFruit)), true, true},
      {"text without a record", open("no records here\n"), true, false},
      {"rows, then New",
       [this, open] {
         open(SampleText(kFruit))();
         action(Command::kNew)->trigger();
       },
       true, false},
  };
  const Command always[] = {Command::kOpen,    Command::kSettings,  Command::kExit,
                            Command::kToolbar, Command::kStatusBar, Command::kAbout,
                            Command::kNew};
  const Command never[] = {Command::kSave,        Command::kUndo,  Command::kCut,
                           Command::kCopy,        Command::kPaste, Command::kNextPane,
                           Command::kPreviousPane};
  WriteSampleRule();
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Start());
    c.reach();
    EXPECT_EQ(action(Command::kSearch)->isEnabled(), c.searchAndRedisplay);
    EXPECT_EQ(action(Command::kRedisplay)->isEnabled(), c.searchAndRedisplay);
    EXPECT_EQ(action(Command::kCsvOutput)->isEnabled(), c.csvOutput);
    for (const Command command : always)
      EXPECT_TRUE(action(command)->isEnabled()) << static_cast<int>(command);
    for (const Command command : never)
      EXPECT_FALSE(action(command)->isEnabled()) << static_cast<int>(command);
    Stop();
  }
}

TEST_F(MainFrameTest, TitleFollowsOpenNewAndDrop) {
  WriteSampleRule();
  const std::string first = WriteFile("first.log", SampleText(kFruit));
  const std::string second = WriteFile("second.log", SampleText({{"009", "kiwi", "5"}}));
  ASSERT_TRUE(Start());
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");

  prompts.fileToOpen = QString::fromStdString(first);
  action(Command::kOpen)->trigger();
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(first));
  EXPECT_EQ(view()->table().RowCount(), 3u);

  // New empties the list and resets the title; Redisplay brings the same file back.
  action(Command::kNew)->trigger();
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");
  EXPECT_EQ(view()->table().RowCount(), 0u);
  action(Command::kRedisplay)->trigger();
  EXPECT_EQ(view()->table().RowCount(), 3u);
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");

  // A cancelled file dialog changes nothing.
  prompts.fileToOpen.reset();
  action(Command::kOpen)->trigger();
  EXPECT_EQ(prompts.openChooserCalls, 2);
  EXPECT_EQ(view()->filePath(), first);

  // Of three dropped files only the first is opened; a drop of no local file does nothing.
  Drop(frame(), {FileUrl(second), FileUrl(first), FileUrl(first)});
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel - " + QString::fromStdString(second));
  EXPECT_EQ(view()->table().RowCount(), 1u);
  Drop(frame(), {QUrl("https://example.org/remote.log")});
  EXPECT_EQ(view()->filePath(), second);
}

TEST_F(MainFrameTest, DropWithoutARuleAsksForTheRuleAsOpenDoes) {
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
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Drop(frame(), {FileUrl(fifo)});
  EXPECT_EQ(prompts.warnings, std::vector<QString>{QString::fromStdString(fifo) +
                                                   " は通常のファイルではないため開けません。"});
  EXPECT_FALSE(action(Command::kRedisplay)->isEnabled());
}

TEST_F(MainFrameTest, CancelledRunSaysSoInTheStatusBarAndReenablesTheCommands) {
  WriteSampleRule();
  ASSERT_TRUE(Start());
  view()->OpenAndRun(WriteFile("fruit.log", SampleText(kFruit)));
  view()->runner().SetProgressHook([this] { view()->CancelRun(); });
  action(Command::kRedisplay)->trigger();
  EXPECT_EQ(frame()->statusBar()->currentMessage(), "読み込みをキャンセルしました");
  EXPECT_EQ(view()->model()->rowCount(), 0);
  EXPECT_TRUE(action(Command::kSearch)->isEnabled());
  EXPECT_TRUE(action(Command::kRedisplay)->isEnabled());
  EXPECT_FALSE(action(Command::kCsvOutput)->isEnabled());

  view()->runner().SetProgressHook({});
  action(Command::kRedisplay)->trigger();
  EXPECT_EQ(view()->model()->rowCount(), 3);
  EXPECT_TRUE(action(Command::kCsvOutput)->isEnabled());
}

TEST_F(MainFrameTest, KeysDoWhatTheMenusSay) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ActivateWithFocusOnTheList());

  prompts.fileToOpen = QString::fromStdString(path);
  QTest::keyClick(view(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(prompts.openChooserCalls, 1);
  EXPECT_EQ(prompts.ruleDialogCalls, 0) << "Ctrl+O is Open, not Settings";
  ASSERT_EQ(view()->table().RowCount(), 3u);

  QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(prompts.conditionsKeyNames.size(), 1u);

  WriteFile("fruit.log", SampleText({{"009", "kiwi", "5"}}));
  QTest::keyClick(view(), Qt::Key_F5);
  EXPECT_EQ(view()->table().RowCount(), 1u);

  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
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
  view()->setCurrentIndex(view()->model()->index(1, 1));
  QApplication::clipboard()->setText("untouched");
  const std::string fileBefore = ReadAll(path);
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
      {std::nullopt, "", ""},
      {Command::kSearch, "検索", "検索、グループ条件を設定する"},
      {std::nullopt, "", ""},
      {Command::kSettings, "設定", "設定する"},
      {std::nullopt, "", ""},
      {Command::kAbout, "バージョン情報", "プログラム情報、バージョン、著作権を表示します。"},
  };
  const QList<QAction*> buttons = frame()->toolBar()->actions();
  ASSERT_EQ(buttons.size(), static_cast<qsizetype>(std::size(expected)));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    QAction* button = buttons[static_cast<qsizetype>(i)];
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

TEST_F(MainFrameTest, HiddenBarsComeBackAtTheNextStart) {
  ASSERT_TRUE(Start());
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
  EXPECT_TRUE(frame()->toolBar()->isVisible());
  EXPECT_TRUE(frame()->statusBar()->isVisible());
  EXPECT_TRUE(action(Command::kToolbar)->isChecked());
  EXPECT_EQ(frame()->toolBarArea(frame()->toolBar()), Qt::TopToolBarArea);
}

TEST_F(MainFrameTest, FileOnTheCommandLineIsAcceptedButNotPickedUp) {
  WriteSampleRule();
  const std::string path = WriteFile("fruit.log", SampleText(kFruit));
  ASSERT_TRUE(Start({QString::fromStdString(path)}));
  EXPECT_EQ(frame()->windowTitle(), "Skerrivel");
  EXPECT_EQ(view()->table().RowCount(), 0u);
  EXPECT_FALSE(action(Command::kSearch)->isEnabled());
  EXPECT_FALSE(action(Command::kRedisplay)->isEnabled());
  EXPECT_TRUE(prompts.warnings.empty());
  // The columns of the current rule show before any file is opened.
  EXPECT_EQ(view()->model()->columnCount(), 4);
}

TEST_F(MainFrameTest, CommandLineFileThatCannotBeOpenedEndsTheStart) {
  const std::string path = (folder() / "missing.log").string();
  EXPECT_FALSE(Start({QString::fromStdString(path)}));
  EXPECT_EQ(prompts.warnings,
            std::vector<QString>{QString::fromStdString(path) + " が見つかりませんでした。"});
  EXPECT_EQ(app->mainFrame(), nullptr);
}

TEST_F(MainFrameTest, StandardDialogsSpeakJapanese) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル");
  const QList<QLabel*> panes = frame()->statusBar()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(panes.begin(), panes.end(),
                          [](const QLabel* pane) { return pane->text() == "レディ"; }));
}

}  // namespace
}  // namespace skerrivel::testing
