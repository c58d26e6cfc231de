// Start-up of the program and the commands the application object answers.
#include "app/kep_app.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>

#include "app/about_dialog.h"
#include "app/main_frame.h"
#include "app/user_settings.h"
#include "app/window_thread_calm.h"
#include "res/resources.h"
#include "view/file_names.h"
#include "view/program_name.h"
#include "view/user_prompts.h"

namespace {

// The first argument that is not a switch; the program defines no switches of its own.
std::optional<QString> FileNameArgument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (!arguments[i].startsWith(QLatin1Char('-')))
      return arguments[i];
  }
  return std::nullopt;
}

// The texts are Japanese: where the default font has no Japanese, the first installed font that
// has it takes its place, so that every text of a line shares one font and one baseline.
void PreferJapaneseFont() {
  QFont font = QApplication::font();
  if (QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Japanese))
    return;
  const QStringList preferred = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                                 QStringLiteral("IPAexGothic"),      QStringLiteral("IPAGothic"),
                                 QStringLiteral("VL Gothic"),        QStringLiteral("TakaoGothic")};
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  for (const QString& family : preferred) {
    if (japanese.contains(family)) {
      font.setFamilies({family});
      QApplication::setFont(font);
      return;
    }
  }
}

}  // namespace

CKepApp::CKepApp(skerrivel::UserPrompts& prompts)
    : prompts_(prompts), profile_(skerrivel::DefaultProfilePath()) {}

CKepApp::~CKepApp() = default;

skerrivel::ViewContext CKepApp::viewContext() {
  return {profile_, conditions_, sortDirections_, prompts_};
}

bool CKepApp::InitInstance(const QStringList& arguments) {
  QCoreApplication::setApplicationName(skerrivel::kProgramName);
  QCoreApplication::setOrganizationName(skerrivel::kSettingsVendor);
  skerrivel::InitResources();
  skerrivel::KeepTheWindowThreadOffTheMemoryMapLock();
  QApplication::setWindowIcon(QIcon(skerrivel::kProgramIconPath));
  PreferJapaneseFont();
  // The standard dialogs' buttons and texts speak Japanese like the rest of the program.
  if (qtTranslator_.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTranslator_);

  frame_ = std::make_unique<CMainFrame>(*this);
  document_.OnNewDocument();
  frame_->view()->OnInitialUpdate();
  frame_->show();
  // A file named on the command line (the desktop entry passes one) is opened as Open does; one
  // that cannot be read is reported and the window stays, empty.
  if (const std::optional<QString> file = FileNameArgument(arguments))
    frame_->view()->OpenAndRun(skerrivel::ToFileSystemPath(*file));
  return true;
}

void CKepApp::OnAppAbout() {
  CDlgAbout about(frame_.get());
  about.exec();
}

void CKepApp::OnFileNew() {
  document_.OnNewDocument();
  frame_->view()->OnInitialUpdate();
}
