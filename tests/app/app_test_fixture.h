// The whole program for each test: application object, main window and list, over the test's
// settings folder and a scripted user.
#pragma once

#include <QAction>
#include <QStringList>
#include <memory>

#include "app/command_table.h"
#include "app/kep_app.h"
#include "app/main_frame.h"
#include "tests/view/gui_test_support.h"
#include "view/kep_view.h"

namespace skerrivel::testing {

class AppTest : public GuiTest {
 protected:
  // Start-up as main() does it; arguments are the command line after the program's name.
  bool Start(const QStringList& arguments = {}) {
    app = std::make_unique<CKepApp>(prompts);
    return app->InitInstance(QStringList{"skerrivel"} + arguments);
  }
  void Stop() { app.reset(); }

  CMainFrame* frame() const { return app->mainFrame(); }
  CKepView* view() const { return frame()->view(); }
  QAction* action(Command command) const { return frame()->commands().action(command); }

  StubPrompts prompts;
  std::unique_ptr<CKepApp> app;
};

}  // namespace skerrivel::testing
