// The commands' texts, keys and pictures, and the actions made from them.
#include "app/command_table.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include "res/resources.h"

namespace skerrivel {
namespace {

struct CommandText {
  Command command;
  // The menu item text, the shortcut hint after the tab; empty for commands only a key reaches.
  const char* menuText;
  // The status-bar prompt and, after the first line break, the tooltip.
  const char* prompt;
  // Portable key names separated by "; ".
  const char* keys;
  const QString* picture;
};

// The menus advertise Ctrl+C, Ctrl+F and F5, so those keys do what the menus say; Ctrl+C thus
// belongs to CSV output, and Copy, which nobody handles, keeps only Ctrl+Insert.
const CommandText kCommands[] = {
    {Command::kOpen, "開く(&O)\tCtrl+O(O)", "既存のファイルを開く\n開く", "Ctrl+O", &kOpenIconPath},
    {Command::kOpenFolder, "フォルダーを開く(&D)...\tCtrl+Shift+O",
     "フォルダー内のファイルをまとめて開く\nフォルダーを開く", "Ctrl+Shift+O", nullptr},
    {Command::kCsvOutput, "CSV出力(&C)\tCtrl+C", "CSVファイルを出力する\nCSV出力", "Ctrl+C",
     &kCsvOutputIconPath},
    {Command::kExit, "アプリケーションの終了(&X)",
     "アプリケーションを終了し、ファイルの保存を指示\n終了", "", nullptr},
    {Command::kSearch, "検索(&F)\tCtrl+F", "検索、グループ条件を設定する\n検索", "Ctrl+F",
     &kSearchIconPath},
    {Command::kRedisplay, "再表示\tF5", "再表示する\n再表示", "F5", &kRedisplayIconPath},
    {Command::kFollow, "ファイルの追跡(&F)", "ファイルに追加された行を読み続ける\nファイルの追跡",
     "", &kFollowIconPath},
    {Command::kCountBars, "件数の棒(&B)", "件数のセルに棒と割合を表示する\n件数の棒", "", nullptr},
    {Command::kChart, "グラフ(&G)", "件数のグラフを表示する\nグラフ", "", nullptr},
    {Command::kSettings, "設定(&O)\tCtrl+O", "設定する\n設定", "", &kSettingsIconPath},
    {Command::kProposeRule, "ルールの提案(&P)...", "ファイルからルールを提案する\nルールの提案", "",
     nullptr},
    {Command::kSaveRuleAs, "名前を付けて保存(&A)...",
     "今のルールに名前を付けて保存する\n名前を付けて保存", "", nullptr},
    {Command::kRenameRule, "名前の変更(&R)...", "今のルールの名前を変える\n名前の変更", "",
     nullptr},
    {Command::kDeleteRule, "削除(&D)", "今のルールの名前を消す\n削除", "", nullptr},
    {Command::kToolbar, "ツール バー(&T)", "ツール バーの 表示/非表示\nツール バーの表示切り替え",
     "", nullptr},
    {Command::kStatusBar, "ステータス バー(&S)",
     "ステータス バーの 表示/非表示\nステータス バーの表示切り替え", "", nullptr},
    {Command::kAbout, "バージョン情報(&A)...",
     "プログラム情報、バージョン、著作権を表示します。\nバージョン情報", "", &kAboutIconPath},
    {Command::kNew, "", "新規にファイルを作成\n新規ファイル", "Ctrl+N", nullptr},
    {Command::kSave, "", "作業中のファイルを上書きして保存\n保存", "Ctrl+S", nullptr},
    {Command::kUndo, "", "直前に行った動作を元に戻す\n元に戻す", "Ctrl+Z; Alt+Backspace", nullptr},
    {Command::kCut, "", "選択範囲を切り取ってクリップボードに保存\n切り取り", "Ctrl+X; Shift+Del",
     nullptr},
    {Command::kCopy, "", "選択範囲をコピーしてクリップボードに保存\n保存", "Ctrl+Ins", nullptr},
    {Command::kPaste, "", "クリップボードの内容を貼り付け\n貼り付け", "Ctrl+V; Shift+Ins", nullptr},
    {Command::kNextPane, "", "次のウィンドウに切り替える\n次のペイン", "F6", nullptr},
    {Command::kPreviousPane, "", "前のウィンドウに切り替える\n前のペイン", "Shift+F6", nullptr},
};

QAction* MakeAction(const CommandText& text, QWidget* window) {
  auto* action = new QAction(window);
  const QString prompt = QString::fromUtf8(text.prompt);
  const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
  action->setText(QString::fromUtf8(text.menuText));
  action->setStatusTip(prompt.left(lineBreak));
  action->setToolTip(prompt.mid(lineBreak + 1));
  action->setShortcuts(QKeySequence::listFromString(QString::fromUtf8(text.keys)));
  if (text.picture != nullptr)
    action->setIcon(QIcon(*text.picture));
  // The menu text already names the key; Qt must not add it a second time. The pictures belong
  // to the toolbar only.
  action->setShortcutVisibleInContextMenu(false);
  action->setIconVisibleInMenu(false);
  action->setEnabled(false);
  window->addAction(action);
  return action;
}

}  // namespace

CommandTable::CommandTable(QWidget* window) : QObject(window) {
  InitResources();
  for (const CommandText& text : kCommands) {
    QAction* action = MakeAction(text, window);
    const Command command = text.command;
    connect(action, &QAction::triggered, this, [this, command] {
      const auto handler = handlers_.find(command);
      // A key can still reach an action between a state change and the next UpdateStates.
      UpdateStates();
      if (handler != handlers_.end() && actions_.at(command)->isEnabled())
        handler->second.run();
      UpdateStates();
    });
    actions_.emplace(command, action);
  }
}

void CommandTable::SetHandler(Command command, CommandHandler handler) {
  QAction* action = actions_.at(command);
  action->setCheckable(static_cast<bool>(handler.checked));
  handlers_[command] = std::move(handler);
  UpdateStates();
}

void CommandTable::UpdateStates() {
  for (const auto& [command, action] : actions_) {
    const auto found = handlers_.find(command);
    if (found == handlers_.end() || !found->second.run) {
      action->setEnabled(false);
      continue;
    }
    const CommandHandler& handler = found->second;
    action->setEnabled(!handler.enabled || handler.enabled());
    if (handler.checked)
      action->setChecked(handler.checked());
  }
}

QMenu* CommandTable::AddMenu(QMenuBar* menuBar, const QString& title,
                             const std::vector<Command>& items) {
  QMenu* menu = menuBar->addMenu(title);
  for (const Command command : items) {
    if (command == kSeparator)
      menu->addSeparator();
    else
      menu->addAction(actions_.at(command));
  }
  connect(menu, &QMenu::aboutToShow, this, &CommandTable::UpdateStates);
  return menu;
}

void CommandTable::FillToolBar(QToolBar* toolBar, const std::vector<Command>& items) const {
  for (const Command command : items) {
    if (command == kSeparator)
      toolBar->addSeparator();
    else
      toolBar->addAction(actions_.at(command));
  }
}

}  // namespace skerrivel
