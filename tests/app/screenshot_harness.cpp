// The real window for screenshots: starts the program as usual, then opens the file (or folder)
// named on its own command line once the window shows, selects two rows and, when asked, opens
// one of the menus (by its index) or the about box ("about"), or follows the file grouped on keys
// 1 and 2, most counted first ("follow SHOT1 SHOT2": the window saved to SHOT1 and, a few seconds
// later, to SHOT2, then the program ends). "chart SHOT KEYS [largest]" groups on the keys named
// (as "1,5"; "-" for none), sorts by the count, opens the chart beside the list and saves the
// window to SHOT; "follow-chart SHOT1 SHOT2 KEYS" does the same while following, twice. The modes
// "propose SHOT", "rules-menu SHOT" and "rules-choice SHOT" show the proposal dialog for the file,
// the Rule menu with its list of named rules open, or the toolbar's choice of rules open, save the
// whole screen to SHOT and end.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "app/command_table.h"
#include "app/kep_app.h"
#include "app/main_frame.h"
#include "app/qt_user_prompts.h"
#include "view/chart_panel.h"
#include "view/file_names.h"
#include "view/kep_view.h"

namespace {

// Saves the window to each shot in turn, at the times given (ms from now), then ends.
void SaveLater(CMainFrame* frame, const QStringList& shots, const QList<int>& at) {
  for (qsizetype i = 0; i < shots.size(); ++i) {
    QTimer::singleShot(at[i], frame, [frame, shot = shots[i], last = i + 1 == shots.size()] {
      frame->grab().save(shot);
      if (last)
        QApplication::quit();
    });
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    qWarning(
        "usage: skerrivel_screenshot_harness FILE [MENU-INDEX|about|follow SHOT1 SHOT2|"
        "chart SHOT KEYS [largest]|follow-chart SHOT1 SHOT2 KEYS]");
    return 2;
  }
  skerrivel::QtUserPrompts prompts;
  CKepApp kepApp(prompts);
  if (!kepApp.InitInstance({arguments[0]}))
    return 1;
  CMainFrame* frame = kepApp.mainFrame();
  const QString mode = arguments.value(2);
  const bool follow = mode == QLatin1String("follow") || mode == QLatin1String("follow-chart");
  const bool chart = mode == QLatin1String("chart") || mode == QLatin1String("follow-chart");
  frame->setGeometry(40, 40, chart ? 1200 : 900, chart ? 640 : 560);
  QString keys = mode == QLatin1String("follow") ? QStringLiteral("1,2") : QString();
  if (chart)
    keys = arguments.value(mode == QLatin1String("chart") ? 4 : 5);
  for (const QString& key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (key != QLatin1String("-"))
      kepApp.conditions().group[skerrivel::KeyIndex{key.toInt() - 1}] = 1;
  }
  const QString mode = arguments.value(2);
  if (mode == QLatin1String("propose") || mode.startsWith(QLatin1String("rules-"))) {
    const QString shot = arguments.value(3);
    // The screen, popups and dialogs included, once they have shown.
    QTimer::singleShot(2500, frame, [shot] {
      QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
      std::_Exit(0);
    });
    QTimer::singleShot(200, frame, [&, mode] {
      CKepView* view = frame->view();
      const std::string path = skerrivel::ToFileSystemPath(arguments[1]);
      if (mode == QLatin1String("propose")) {
        view->ProposeRuleFor(path);
        return;
      }
      view->OpenAndRun(path);
      if (mode == QLatin1String("rules-choice")) {
        frame->ruleChoice()->showPopup();
        return;
      }
      QMenu* switchMenu = frame->switchRuleMenu();
      QMenu* rules = qobject_cast<QMenu*>(switchMenu->parent());
      for (QAction* menu : frame->menuBar()->actions()) {
        if (menu->menu() == rules)
          frame->menuBar()->setActiveAction(menu);
      }
      QTimer::singleShot(300, frame, [rules, switchMenu] {
        rules->setActiveAction(switchMenu->menuAction());
        switchMenu->popup(
            rules->mapToGlobal(rules->actionGeometry(switchMenu->menuAction()).topRight()));
      });
    });
    return QApplication::exec();
  }
  QTimer::singleShot(200, frame, [&] {
    CKepView* view = frame->view();
    if (chart) {
      frame->chartDock()->show();
      if (arguments.value(5) == QLatin1String("largest")) {
        auto* panel = static_cast<skerrivel::ChartPanel*>(frame->chartDock()->widget());
        auto* choice = panel->findChild<QComboBox*>();
        choice->setCurrentIndex(1);
        emit choice->activated(1);
      }
    }
    view->OpenAndRun(skerrivel::ToFileSystemPath(arguments[1]));
    // The count, most first.
    if (view->table().grouping())
      view->OnColumnClick(view->table().valueColumns());
    for (const int row : {1, 2}) {
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    view->setFocus();
    bool isIndex = false;
    const int menuIndex = mode.toInt(&isIndex);
    const QList<QAction*> menus = frame->menuBar()->actions();
    if (isIndex && menuIndex >= 0 && menuIndex < menus.size())
      frame->menuBar()->setActiveAction(menus[menuIndex]);
    if (mode == QLatin1String("about"))
      kepApp.OnAppAbout();
    if (follow) {
      frame->commands().action(skerrivel::Command::kFollow)->trigger();
      SaveLater(frame, {arguments.value(3), arguments.value(4)}, {3000, 7000});
    } else if (chart) {
      SaveLater(frame, {arguments.value(3)}, {1500});
    }
  });
  return QApplication::exec();
}
