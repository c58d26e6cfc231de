// The command table: every menu item, key and toolbar button as one QAction, with its handler and
// the rule that says when it is enabled.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace skerrivel {

enum class Command : int {
  kNew = 57600,
  kOpen = 57601,
  kSave = 57603,
  kCopy = 57634,
  kCut = 57635,
  kPaste = 57637,
  kUndo = 57643,
  kAbout = 57664,
  kExit = 57665,
  kNextPane = 57680,
  kPreviousPane = 57681,
  kSearch = 32771,
  kRedisplay = 32772,
  kCsvOutput = 32776,
  kSettings = 32777,
  kOpenFolder = 32778,
  kFollow = 32779,
  kProposeRule = 32780,
  kSaveRuleAs = 32781,
  kRenameRule = 32782,
  kDeleteRule = 32783,
  kCountBars = 32784,
  kChart = 32785,
  kToolbar = 59392,
  kStatusBar = 59393,
};

// Who answers a command. A command without a handler is disabled, and its keys do nothing.
struct CommandHandler {
  std::function<void()> run;
  // Empty: always enabled.
  std::function<bool()> enabled;
  // Set for the commands that carry a check mark.
  std::function<bool()> checked;
};

// Owns one action per command, all added to the window so that their keys work wherever the focus
// is inside it. User-interface thread only.
class CommandTable : public QObject {
 public:
  explicit CommandTable(QWidget* window);

  QAction* action(Command command) const { return actions_.at(command); }
  void SetHandler(Command command, CommandHandler handler);

  // Asks every enable rule and check mark again; call whenever the state they read may have
  // changed. Menus built by AddMenu do it before they open.
  void UpdateStates();

  // Builds a menu of the commands in order; Command{0} stands for a separator.
  QMenu* AddMenu(QMenuBar* menuBar, const QString& title, const std::vector<Command>& items);
  // Fills the toolbar in order; Command{0} stands for a gap.
  void FillToolBar(QToolBar* toolBar, const std::vector<Command>& items) const;

 private:
  std::map<Command, QAction*> actions_;
  std::map<Command, CommandHandler> handlers_;
};

inline constexpr Command kSeparator{0};

}  // namespace skerrivel
