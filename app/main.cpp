// The window program: start-up, then the event loop until the main window is closed.
#include <QApplication>

#include "app/kep_app.h"
#include "app/main_frame.h"
#include "app/qt_user_prompts.h"
#include "view/kep_view.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  skerrivel::QtUserPrompts prompts;
  CKepApp kepApp(prompts);
  if (!kepApp.InitInstance(QApplication::arguments()))
    return 1;
  const int result = QApplication::exec();
  // The settings are still written as the window goes; only the freeing of the rows is skipped.
  if (CMainFrame* frame = kepApp.mainFrame())
    frame->view()->LeaveRowsToProcessExit();
  return result;
}
