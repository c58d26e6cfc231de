// The main window: its bars, commands, placement, title and dropped files.
#include "app/main_frame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "app/kep_app.h"
#include "app/lock_indicators.h"
#include "app/status_text_pane.h"
#include "app/user_history.h"
#include "app/user_settings.h"
#include "app/view_settings.h"
#include "app/warning_list_dialog.h"
#include "app/window_placement.h"
#include "res/resources.h"
#include "view/chart_panel.h"
#include "view/file_names.h"
#include "view/kep_view.h"
#include "view/program_name.h"
#include "view/run_summary.h"

using skerrivel::Command;
using skerrivel::kSeparator;

namespace {

// Assembles the main window around one view and passes messages both ways: commands, menu entries
// and drops call the view, and the view's signals bring back the title, rules, warnings, run
// summary and command states. The constructor runs the Create methods in a fixed order, because
// later ones use what earlier ones made; the command table comes first, since menus and toolbar
// take their actions from it. Settings are read directly at start-up, while the recent files and
// the count bars are saved through settingsWriter_ as they change. Closing during a run is put off
// until the run has ended.
constexpr QSize kToolBarPictureSize(16, 15);

// The local files and folders of a drop, in the drop's order; a remote address is no file.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  // A drop of /tmp/a.log and a web link yields one path. A drag of plain text has no URLs and
  // yields an empty list, which both drop handlers take as nothing to open.
  if (data == nullptr || !data->hasUrls())
    return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile())
      paths.push_back(skerrivel::ToFileSystemPath(url.toLocalFile()));
  }
  return paths;
}

}  // namespace

CMainFrame::CMainFrame(CKepApp& app, QWidget* parent)
    : QMainWindow(parent), view_(new CKepView(app.viewContext(), this)) {
  skerrivel::InitResources();
  setWindowTitle(skerrivel::kProgramName);
  setWindowIcon(QIcon(skerrivel::kProgramIconPath));
  setAcceptDrops(true);
  setCentralWidget(view_);
  CreateCommands(app);
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  CreateChartDock(app);

  connect(view_, &CKepView::titleChanged, this, &QWidget::setWindowTitle);
  connect(view_, &CKepView::rulesChanged, this, &CMainFrame::ShowRules);
  // ShowRules fills the switch menu and the toolbar's choice, so the first refresh waits until
  // both exist and rulesChanged is connected.
  view_->RefreshRules();
  connect(view_, &CKepView::commandStateChanged, commands_, &skerrivel::CommandTable::UpdateStates);
  connect(view_, &CKepView::runSummaryChanged, runSummary_, &skerrivel::StatusTextPane::setText);
  connect(view_, &CKepView::warningsChanged, this, &CMainFrame::ShowWarnings);

  skerrivel::UserSettings settings;
  // A stored placement wins; without one the primary screen's available area decides. If there is
  // no screen either, Qt's default geometry stays.
  if (const std::optional<QRect> stored = skerrivel::LoadPlacement(settings))
    setGeometry(*stored);
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(skerrivel::FirstStartPlacement(screen->availableGeometry()));
}

CMainFrame::~CMainFrame() {
  // Waits first, so that changes still queued on the writer's thread are stored before the
  // placement is written directly from this thread.
  settingsWriter_.WaitUntilWritten();
  skerrivel::UserSettings settings;
  skerrivel::StorePlacement(settings, skerrivel::PlacementOf(*this));
}

QString CMainFrame::runSummary() const {
  return runSummary_->text();
}

// Each handler is run, enable rule, check mark; empty braces mean always enabled and no check
// mark. SetHandler asks the rules of all handlers registered so far at once, so whatever a rule
// captures must already exist. That is why the toolbar, status bar and chart commands get their
// handlers in the methods that create those widgets.
void CMainFrame::CreateCommands(CKepApp& app) {
  commands_ = new skerrivel::CommandTable(this);
  skerrivel::CommandTable& table = *commands_;
  CKepView* view = view_;
  const auto searchOrRedisplay = [view] { return view->CanSearchOrRedisplay(); };
  table.SetHandler(Command::kOpen, {[view] { view->OnFileOpen(); }, {}, {}});
  table.SetHandler(Command::kOpenFolder, {[view] { view->OnFolderOpen(); }, {}, {}});
  table.SetHandler(Command::kCsvOutput,
                   {[view] { view->OnCsvOutput(); }, [view] { return view->CanWriteCsv(); }, {}});
  table.SetHandler(Command::kExit, {[this] { close(); }, {}, {}});
  table.SetHandler(Command::kSearch, {[view] { view->OnSearch(); }, searchOrRedisplay, {}});
  table.SetHandler(Command::kRedisplay, {[view] { view->OnRedisplay(); }, searchOrRedisplay, {}});
  table.SetHandler(Command::kSettings, {[view] { view->OnSettings(); }, {}, {}});
  table.SetHandler(Command::kProposeRule,
                   {[view] { view->OnProposeRule(); }, [view] { return !view->IsRunning(); }, {}});
  table.SetHandler(Command::kSaveRuleAs,
                   {[view] { view->OnSaveRuleAs(); }, [view] { return !view->IsRunning(); }, {}});
  const auto activeRule = [view] { return view->CanChangeActiveRule(); };
  table.SetHandler(Command::kRenameRule, {[view] { view->OnRenameRule(); }, activeRule, {}});
  table.SetHandler(Command::kDeleteRule, {[view] { view->OnDeleteRule(); }, activeRule, {}});
  table.SetHandler(Command::kFollow,
                   {[view] { view->OnFollow(); }, [view] { return view->CanFollow(); },
                    [view] { return view->following(); }});
  // The application is captured by reference; it owns this window and so outlives the handler.
  table.SetHandler(Command::kAbout, {[&app] { app.OnAppAbout(); }, {}, {}});
  // The store is read here once and written on the writer's thread at each change.
  skerrivel::UserSettings stored;
  // Set before the handler is registered, because SetHandler reads countBars() straight away for
  // the first check mark.
  view->SetCountBars(skerrivel::LoadCountBars(stored));
  table.SetHandler(Command::kCountBars, {[this, view] {
                                           const bool on = !view->countBars();
                                           view->SetCountBars(on);
                                           // The new state is captured by value, since the write
                                           // runs later on another thread, when the view may have
                                           // been toggled again.
                                           settingsWriter_.Write([on](QSettings& settings) {
                                             skerrivel::StoreCountBars(settings, on);
                                           });
                                         },
                                         {},
                                         [view] { return view->countBars(); }});
  table.SetHandler(Command::kNew, {[&app] { app.OnFileNew(); }, {}, {}});
}

void CMainFrame::CreateMenus() {
  skerrivel::CommandTable& table = *commands_;
  QMenuBar* bar = menuBar();
  fileMenu_ = table.AddMenu(
      bar, QStringLiteral("ファイル(&F)"),
      {Command::kOpen, Command::kOpenFolder, Command::kCsvOutput, kSeparator, Command::kExit});
  // The recent files go in front of this second separator, giving CSV output, separator, recent
  // files, separator, Exit. ShowRecentFiles hides it when there are none, so that two separators
  // do not meet.
  recentFilesEnd_ = fileMenu_->insertSeparator(table.action(Command::kExit));
  skerrivel::UserSettings stored;
  recentFiles_ = skerrivel::LoadRecentFiles(stored);
  ShowRecentFiles(recentFiles_);
  // The menu changes at once; the store, which another window may have changed meanwhile, is
  // read and written on the writer's thread.
  connect(view_, &CKepView::filesOpened, this, [this](const QStringList& paths) {
    // The menu is updated from this window's own list, without waiting for the store; the writer
    // adds the same paths to whatever the store holds by then.
    recentFiles_ = skerrivel::WithRecentFile(recentFiles_, paths);
    ShowRecentFiles(recentFiles_);
    settingsWriter_.Write(
        [paths](QSettings& settings) { skerrivel::AddRecentFile(settings, paths); });
  });
  table.AddMenu(bar, QStringLiteral("編集(&E)"),
                {Command::kSearch, Command::kRedisplay, kSeparator, Command::kSettings,
                 Command::kProposeRule});
  QMenu* rules =
      table.AddMenu(bar, QStringLiteral("ルール(&R)"),
                    {Command::kSaveRuleAs, kSeparator, Command::kRenameRule, Command::kDeleteRule});
  switchMenu_ = new QMenu(QStringLiteral("切り替え(&S)"), rules);
  switchMenu_->setObjectName(QStringLiteral("switchRuleMenu"));
  rules->insertMenu(table.action(Command::kRenameRule), switchMenu_);
  // Another window or the batch command may have changed the library meanwhile.
  connect(rules, &QMenu::aboutToShow, view_, &CKepView::RefreshRules);
  table.AddMenu(bar, QStringLiteral("表示(&V)"),
                {Command::kToolbar, Command::kStatusBar, kSeparator, Command::kFollow, kSeparator,
                 Command::kCountBars, Command::kChart});
  table.AddMenu(bar, QStringLiteral("ヘルプ(&H)"), {Command::kAbout});
}

// Rebuilds both rule lists from the view's current state. With rules a and b and b active, the
// choice holds two items and index 1 is current. With no active rule, the nameless item is added
// first and so becomes current, followed by a and b.
void CMainFrame::ShowRules() {
  // The list in the menu and the choice on the toolbar, the active rule checked and shown.
  switchMenu_->clear();
  ruleChoice_->clear();
  const std::optional<std::string>& active = view_->activeRule();
  if (!active)
    ruleChoice_->addItem(QStringLiteral("(名前なし)"));
  for (const skerrivel::NamedRule& rule : view_->namedRules()) {
    const QString name = skerrivel::FromFileSystemPath(rule.name);
    // The name's original bytes travel with the item, so the choice handler passes them on without
    // converting the displayed text back.
    const QByteArray bytes = QByteArray::fromStdString(rule.name);
    QAction* entry = switchMenu_->addAction(name);
    entry->setCheckable(true);
    entry->setChecked(active && *active == rule.name);
    connect(entry, &QAction::triggered, view_,
            [view = view_, name = rule.name] { view->SwitchRule(name); });
    ruleChoice_->addItem(name, bytes);
    if (active && *active == rule.name)
      ruleChoice_->setCurrentIndex(ruleChoice_->count() - 1);
  }
  switchMenu_->setEnabled(!view_->namedRules().empty());
  ruleChoice_->setEnabled(!view_->namedRules().empty());
  // When the rule menu opens, its own state update runs before RefreshRules, because AddMenu
  // connected it first. Asking again here brings rename and delete in line with the rules just
  // shown.
  commands_->UpdateStates();
}

void CMainFrame::ShowRecentFiles(const QList<QStringList>& opens) {
  // Deleting an action also takes it out of the menu, so the old entries vanish before the new
  // ones are inserted.
  qDeleteAll(recentFileActions_);
  recentFileActions_.clear();
  for (qsizetype i = 0; i < opens.size(); ++i) {
    const QStringList& paths = opens[i];
    // Each open must hold at least one path, since the first one labels it. Three files starting
    // with /tmp/a.log give "&1 /tmp/a.log ほか 2 ファイル". The path is filled in last, so a %1 within a
    // file name stays as it is.
    QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(paths.front()));
    if (paths.size() > 1)
      text += QStringLiteral(" ほか %1 ファイル").arg(paths.size() - 1);
    auto* entry = new QAction(text, fileMenu_);
    // Every file of the entry, in the status bar while the pointer is on it.
    entry->setStatusTip(paths.join(QStringLiteral("、")));
    std::vector<std::string> named;
    for (const QString& path : paths)
      named.push_back(skerrivel::ToFileSystemPath(path));
    connect(entry, &QAction::triggered, view_,
            [view = view_, named = std::move(named)] { view->OpenAndRun(named); });
    // Inserting each entry before the same separator keeps them in list order.
    fileMenu_->insertAction(recentFilesEnd_, entry);
    recentFileActions_.push_back(entry);
  }
  recentFilesEnd_->setVisible(!opens.isEmpty());
}

void CMainFrame::CreateToolBar() {
  toolBar_ = new QToolBar(QStringLiteral("ツール バー"), this);
  toolBar_->setObjectName(QStringLiteral("toolBar"));
  toolBar_->setIconSize(kToolBarPictureSize);
  toolBar_->setMovable(true);
  toolBar_->setFloatable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  // Keeps a right-click on the toolbar from reaching the main window, whose built-in menu would
  // offer to hide bars and docks.
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  commands_->FillToolBar(
      toolBar_,
      {Command::kOpen, Command::kCsvOutput, kSeparator, Command::kRedisplay, Command::kFollow,
       kSeparator, Command::kSearch, kSeparator, Command::kSettings, kSeparator, Command::kAbout});
  ruleChoice_ = new QComboBox(toolBar_);
  ruleChoice_->setObjectName(QStringLiteral("ruleChoice"));
  ruleChoice_->setToolTip(QStringLiteral("ルールの切り替え"));
  ruleChoice_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ruleChoice_->setMinimumContentsLength(10);
  // Both insertions go in front of About, so the choice lands after the separator that follows
  // Settings, and a new separator divides it from About.
  toolBar_->insertWidget(commands_->action(Command::kAbout), ruleChoice_);
  toolBar_->insertSeparator(commands_->action(Command::kAbout));
  // activated is sent for the user's choices only, so ShowRules can clear and refill the box
  // without switching rules. The nameless item carries no data, and choosing it does nothing.
  connect(ruleChoice_, &QComboBox::activated, this, [this](int index) {
    const QVariant name = ruleChoice_->itemData(index);
    if (name.isValid())
      view_->SwitchRule(name.toByteArray().toStdString());
  });
  addToolBar(Qt::TopToolBarArea, toolBar_);

  QToolBar* bar = toolBar_;
  // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while the
  // whole window is not shown, which would clear the check mark at start-up.
  commands_->SetHandler(
      Command::kToolbar,
      {[bar] { bar->setHidden(!bar->isHidden()); }, {}, [bar] { return !bar->isHidden(); }});
  connect(toolBar_, &QToolBar::visibilityChanged, commands_,
          &skerrivel::CommandTable::UpdateStates);
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  // A normal pane is covered while a prompt shows and comes back after it.
  runSummary_ = new skerrivel::StatusTextPane(skerrivel::kReadyText, bar);
  // The stretch of 1 gives the summary the spare width, leaving the warnings button at its natural
  // size.
  bar->addWidget(runSummary_, 1);
  warningsButton_ = new QToolButton(bar);
  warningsButton_->setObjectName(QStringLiteral("warningListButton"));
  warningsButton_->setAutoRaise(true);
  warningsButton_->setToolTip(QStringLiteral("警告のあったファイルの一覧"));
  warningsButton_->hide();
  connect(warningsButton_, &QToolButton::clicked, this, &CMainFrame::OpenWarningList);
  bar->addWidget(warningsButton_);
  lockIndicators_ = new skerrivel::LockIndicators(bar);
  commands_->SetHandler(
      Command::kStatusBar,
      {[bar] { bar->setHidden(!bar->isHidden()); }, {}, [bar] { return !bar->isHidden(); }});
}

// The list is kept even while no dialog exists, so that one opened later can show it. An existing
// dialog is refreshed at once; an empty list hides the button but still empties the dialog.
void CMainFrame::ShowWarnings(const QStringList& warnings) {
  warnings_ = warnings;
  warningsButton_->setText(QStringLiteral("警告 %1 件").arg(warnings.size()));
  warningsButton_->setVisible(!warnings.isEmpty());
  if (warningList_ != nullptr)
    warningList_->SetWarnings(warnings_);
}

// The dialog is created when first needed and does not block the window. If it is already open, it
// is refreshed and brought to the front instead of a second one being made.
void CMainFrame::OpenWarningList() {
  if (warningList_ == nullptr)
    warningList_ = new skerrivel::WarningListDialog(this);
  warningList_->SetWarnings(warnings_);
  warningList_->show();
  warningList_->raise();
  warningList_->activateWindow();
}

void CMainFrame::CreateChartDock(CKepApp& app) {
  chartDock_ = new QDockWidget(QStringLiteral("グラフ"), this);
  chartDock_->setObjectName(QStringLiteral("chartDock"));
  chartDock_->setAllowedAreas(Qt::AllDockWidgetAreas);
  chartDock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
  chartDock_->setWidget(
      new skerrivel::ChartPanel(view_->chartFeed(), app.viewContext().prompts, chartDock_));
  addDockWidget(Qt::RightDockWidgetArea, chartDock_);
  // Hidden before the connection below exists, so this first hide is not reported to the view, and
  // the command starts unchecked.
  chartDock_->hide();
  // Counted while it shows, whichever way it was opened or closed; the list goes first when the
  // window is taken apart, and with it this connection.
  connect(chartDock_, &QDockWidget::visibilityChanged, view_, [this](bool visible) {
    // A dock behind another tab or in a minimised window reports false although it is still open;
    // isHidden() is then false too, so the chart keeps counting as shown. Once the dock is closed,
    // both tests fail and counting stops.
    view_->SetChartShown(visible || !chartDock_->isHidden());
    commands_->UpdateStates();
  });
  QDockWidget* dock = chartDock_;
  commands_->SetHandler(
      Command::kChart,
      {[dock] { dock->setVisible(dock->isHidden()); }, {}, [dock] { return !dock->isHidden(); }});
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A run in progress is cancelled first; the window closes as soon as it has stopped.
  if (view_->IsRunning()) {
    // The callback calls close() again, which comes back here with no run in progress and falls
    // through to the base class. Ignoring this first event keeps the window alive until then.
    view_->CancelRunThen([this] { close(); });
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).empty())
    event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  // Copied out now, because the drop's data belongs to the event and may be gone when the queued
  // call runs. With the view as context, the call is dropped if the view is destroyed first.
  std::vector<std::string> paths = LocalFiles(event->mimeData());
  if (paths.empty())
    return;
  event->acceptProposedAction();
  // Opened once the drop is over, so that the program the files came from is not kept waiting
  // while they are picked up.
  QMetaObject::invokeMethod(
      view_, [view = view_, paths = std::move(paths)] { view->OpenAndRun(paths); },
      Qt::QueuedConnection);
}
