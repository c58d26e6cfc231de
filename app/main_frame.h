// CMainFrame: the main window with its menus, keys, toolbar, status bar, placement, title and
// dropped files. Its one client area is the list view.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "app/user_settings_writer.h"

class CKepApp;
class CKepView;
class QAction;
class QComboBox;
class QDockWidget;
class QMenu;

class QToolButton;

namespace skerrivel {
class CommandTable;
class LockIndicators;
class StatusTextPane;
class WarningListDialog;
}  // namespace skerrivel

// User-interface thread only. Moves itself to the stored placement when constructed and stores its
// placement when destroyed. The bars' visibility is not stored: both show at every start.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CKepApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  CKepView* view() const { return view_; }
  skerrivel::CommandTable& commands() const { return *commands_; }
  QToolBar* toolBar() const { return toolBar_; }
  QMenu* switchRuleMenu() const { return switchMenu_; }
  QComboBox* ruleChoice() const { return ruleChoice_; }
  // The chart panel's dock, beside the list; closed at every start.
  QDockWidget* chartDock() const { return chartDock_; }
  // The File menu's entries of the files opened last, newest first.
  const QList<QAction*>& recentFileActions() const { return recentFileActions_; }
  // The message pane's own text, shown whenever no prompt covers it.
  QString runSummary() const;

  // No context menu of bars: they are shown and hidden through the View menu only.
  QMenu* createPopupMenu() override { return nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateCommands(CKepApp& app);
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  // The bar's button to the list of every warned file: shown while there is one.
  void ShowWarnings(const QStringList& warnings);
  void OpenWarningList();
  void CreateChartDock(CKepApp& app);
  // The recent-file entries of the File menu, before the separator above Exit.
  void ShowRecentFiles(const QList<QStringList>& opens);
  // The named rules in the Rule menu's 切り替え and the toolbar's choice.
  void ShowRules();

  CKepView* view_;
  skerrivel::CommandTable* commands_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QDockWidget* chartDock_ = nullptr;
  skerrivel::LockIndicators* lockIndicators_ = nullptr;
  skerrivel::StatusTextPane* runSummary_ = nullptr;
  QToolButton* warningsButton_ = nullptr;
  QStringList warnings_;
  skerrivel::WarningListDialog* warningList_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* switchMenu_ = nullptr;
  QComboBox* ruleChoice_ = nullptr;
  QAction* recentFilesEnd_ = nullptr;
  QList<QAction*> recentFileActions_;
  QList<QStringList> recentFiles_;
  skerrivel::UserSettingsWriter settingsWriter_;
};
