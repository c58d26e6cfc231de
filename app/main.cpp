// The window program: start-up, then the event loop until the main window is closed.
#include <QApplication>

#include "app/kep_app.h"
#include "app/qt_user_prompts.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  skerrivel::QtUserPrompts prompts;
  CKepApp kepApp(prompts);
  if (!kepApp.InitInstance(QApplication::arguments()))
    return 1;
  return QApplication::exec();
}
