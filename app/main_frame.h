// CMainFrame: the main window with its menus, keys, toolbar, status bar, placement, title and
// dropped files. Its one client area is the list view.
#pragma once

#include <QMainWindow>
#include <memory>

class CKepApp;
class CKepView;
class QLabel;

namespace skerrivel {
class CommandTable;
class LockIndicators;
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

  CKepView* view_;
  skerrivel::CommandTable* commands_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  skerrivel::LockIndicators* lockIndicators_ = nullptr;
};
