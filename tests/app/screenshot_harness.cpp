// The real window for screenshots: starts the program as usual, then opens the file named on its
// own command line once the window shows, selects two rows and, when asked, opens one of the menus
// (by its index) or the about box ("about"), or follows the file grouped on keys 1 and 2, most
// counted first ("follow SHOT1 SHOT2": the window saved to SHOT1 and, a few seconds later, to
// SHOT2, then the program ends). The modes "propose SHOT", "rules-menu SHOT" and "rules-choice
// SHOT" show the proposal dialog for the file, the Rule menu with its list of named rules open, or
// the toolbar's choice of rules open, save the whole screen to SHOT and end.
#include <QAction>
#include <QApplication>
#include <QComboBox>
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
#include "view/file_names.h"
#include "view/kep_view.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    qWarning("usage: skerrivel_screenshot_harness FILE [MENU-INDEX|about]");
    return 2;
  }
  skerrivel::QtUserPrompts prompts;
  CKepApp kepApp(prompts);
  if (!kepApp.InitInstance({arguments[0]}))
    return 1;
  CMainFrame* frame = kepApp.mainFrame();
  frame->setGeometry(40, 40, 900, 560);
  const bool follow = arguments.value(2) == QLatin1String("follow");
  if (follow) {
    kepApp.conditions().group[skerrivel::KeyIndex{0}] = 1;
    kepApp.conditions().group[skerrivel::KeyIndex{1}] = 1;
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
    view->OpenAndRun(skerrivel::ToFileSystemPath(arguments[1]));
    if (follow)
      view->OnColumnClick(3);  // the count, most first
    for (const int row : {1, 2}) {
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    view->setFocus();
    bool isIndex = false;
    const int menuIndex = arguments.value(2).toInt(&isIndex);
    const QList<QAction*> menus = frame->menuBar()->actions();
    if (isIndex && menuIndex >= 0 && menuIndex < menus.size())
      frame->menuBar()->setActiveAction(menus[menuIndex]);
    if (arguments.value(2) == QLatin1String("about"))
      kepApp.OnAppAbout();
    if (follow) {
      frame->commands().action(skerrivel::Command::kFollow)->trigger();
      const QStringList shots = {arguments.value(3), arguments.value(4)};
      for (qsizetype i = 0; i < shots.size(); ++i) {
        QTimer::singleShot(static_cast<int>(3000 + 4000 * i), frame, [frame, shot = shots[i], i] {
          frame->grab().save(shot);
          if (i == 1)
            QApplication::quit();
        });
      }
    }
  });
  return QApplication::exec();
}
