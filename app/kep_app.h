// CKepApp: the program's application object. Owns what lives as long as the program: the search
// conditions, the sort directions, the settings file and the main window.
#pragma once

#include <QStringList>
#include <QTranslator>
#include <memory>

#include "app/kep_doc.h"
#include "engine/rule/conditions.h"
#include "engine/table/sorting.h"
#include "settings/profile_file.h"
#include "view/kep_view.h"

class CMainFrame;

namespace skerrivel {
class UserPrompts;
}

// One per program, on the user-interface thread, created after the QApplication.
class CKepApp {
 public:
  explicit CKepApp(skerrivel::UserPrompts& prompts);
  ~CKepApp();
  CKepApp(const CKepApp&) = delete;
  CKepApp& operator=(const CKepApp&) = delete;

  // Start-up: names the program, loads Qt's Japanese texts, creates and shows the main window.
  // arguments are the command line's (the program's name first); a file named there is opened
  // and picked up as Open does. False when the program cannot start.
  bool InitInstance(const QStringList& arguments);

  void OnAppAbout();
  // New: the document renewed and the view shown afresh (title, columns, no rows).
  void OnFileNew();

  CMainFrame* mainFrame() const { return frame_.get(); }
  skerrivel::ViewContext viewContext();
  skerrivel::SearchConditions& conditions() { return conditions_; }

 private:
  skerrivel::UserPrompts& prompts_;
  skerrivel::ProfileFile profile_;
  skerrivel::SearchConditions conditions_;
  skerrivel::SortDirections sortDirections_;
  QTranslator qtTranslator_;
  CKepDoc document_;
  std::unique_ptr<CMainFrame> frame_;
};
