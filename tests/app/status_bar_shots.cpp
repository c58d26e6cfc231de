// The real window's status bar after each of the cases it must tell truly, photographed for
// scripts/status_screenshots.sh: a cancelled sort and export followed by done ones, a sort under
// way, following switched off after a rotation, compressed files to follow, a re-display that ends
// following, a long text with its tip and the list of warned files, the records counted under a
// minimum group size, and a search condition. Usage: skerrivel_status_bar_shots OUT-FOLDER
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "app/kep_app.h"
#include "app/main_frame.h"
#include "app/qt_user_prompts.h"
#include "app/status_text_pane.h"
#include "engine/input/decompressor.h"
#include "tests/kit/compress.h"
#include "view/kep_view.h"

namespace {

namespace fs = std::filesystem;

// The window's prompts, but without the boxes that would wait for a click: warnings go to the
// terminal, the CSV target and the search conditions are given.
class ScriptedPrompts : public skerrivel::QtUserPrompts {
 public:
  std::optional<QString> ChooseCsvTarget(QWidget*) override { return csvTarget; }
  void Warn(QWidget*, const QString& text) override {
    std::fprintf(stderr, "warning: %s\n", text.toUtf8().constData());
  }
  void Inform(QWidget*, const QString&, const QString&) override {}
  bool EditConditions(QWidget*, skerrivel::SearchConditions& conditions,
                      const std::array<std::string, skerrivel::kKeyCount>&,
                      const skerrivel::CodePage&) override {
    conditions = nextConditions;
    return true;
  }

  QString csvTarget;
  skerrivel::SearchConditions nextConditions;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void AppendFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string Lines(int from, int to, const char* name) {
  std::string text;
  for (int i = from; i < to; ++i)
    text += "id:" + std::to_string(i) + ",size:" + std::to_string(i % 7) + ";name:" + name + "\n";
  return text;
}

class Shots {
 public:
  Shots(CMainFrame& frame, QString out) : frame_(frame), out_(std::move(out)) {}

  // The window as the screen shows it, dialogs and tips over it included when whole is set.
  void Take(const QString& name, bool whole = false) {
    QApplication::processEvents();
    QTest::qWait(300);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = whole ? screen->geometry() : frame_.frameGeometry();
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = out_ + QLatin1Char('/') + name + QStringLiteral(".png");
    picture.save(path);
    std::printf("%s  %s\n", path.toUtf8().constData(), frame_.runSummary().toUtf8().constData());
  }

 private:
  CMainFrame& frame_;
  QString out_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: skerrivel_status_bar_shots OUT-FOLDER\n");
    return 2;
  }
  QDir().mkpath(arguments[1]);
  QTemporaryDir work;
  const fs::path folder = work.path().toStdString();
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  fs::create_directories(folder / "config" / "skerrivel");
  WriteFile(folder / "config" / "skerrivel" / "kep.ini",
            "[RULE]\nKEY1=id:\nKEY1_=,\nKEY2=name:\nKEY2_LIST=3\nKEY3=size:\nKEY3_=;\n");

  ScriptedPrompts prompts;
  prompts.csvTarget = QString::fromStdString((folder / "report.csv").string());
  CKepApp kepApp(prompts);
  if (!kepApp.InitInstance({arguments[0]}))
    return 1;
  CMainFrame& frame = *kepApp.mainFrame();
  frame.setGeometry(20, 20, 900, 420);
  CKepView& view = *frame.view();
  if (!QTest::qWaitForWindowExposed(&frame))
    std::fprintf(stderr, "the window did not show\n");
  Shots shots(frame, arguments[1]);
  const auto command = [&](skerrivel::Command c) { frame.commands().action(c)->trigger(); };
  const auto clickHeader = [&](int column) {
    QHeaderView* header = view.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };

  // Cancelled sort, then a done one.
  const fs::path big = folder / "big.log";
  WriteFile(big, Lines(0, 250'000, "x"));
  view.OpenAndRun(big.string());
  view.runner().SetProgressHook([&] { view.CancelRun(); });
  clickHeader(1);
  shots.Take(QStringLiteral("17-01-sort-cancelled"));
  view.runner().SetProgressHook({});
  clickHeader(1);
  shots.Take(QStringLiteral("17-02-sort-done-after-cancel"));

  // A sort under way, slowed down: the arrow stays on the column sorted before.
  view.runner().SetProgressHook([slowed = false]() mutable {
    if (!std::exchange(slowed, true))
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  });
  QTimer::singleShot(1500, &frame,
                     [&] { shots.Take(QStringLiteral("17-03-sort-under-way"), true); });
  clickHeader(3);
  view.runner().SetProgressHook({});
  shots.Take(QStringLiteral("17-04-sort-done"));

  // Cancelled export, then a done one.
  view.runner().SetProgressHook([&] { view.CancelRun(); });
  command(skerrivel::Command::kCsvOutput);
  shots.Take(QStringLiteral("17-05-export-cancelled"));
  view.runner().SetProgressHook({});
  command(skerrivel::Command::kCsvOutput);
  shots.Take(QStringLiteral("17-06-export-done-after-cancel"));

  // Following switched off after a rotation.
  const fs::path log = folder / "app.log";
  WriteFile(log, Lines(0, 3, "a"));
  view.OpenAndRun(log.string());
  command(skerrivel::Command::kFollow);
  AppendFile(log, Lines(3, 5, "b"));
  fs::rename(log, folder / "app.log.1");
  AppendFile(log, Lines(5, 8, "c"));
  if (!QTest::qWaitFor([&] { return frame.runSummary().contains(QStringLiteral("置き換え")); },
                       5000))
    std::fprintf(stderr, "the rotation was not said\n");
  shots.Take(QStringLiteral("17-07-following-after-rotation"));
  command(skerrivel::Command::kFollow);
  shots.Take(QStringLiteral("17-08-following-switched-off"));

  // A compressed file alone, then beside a plain one.
  const fs::path gz = folder / "app.log.2.gz";
  WriteFile(gz,
            skerrivel::testing::Compressed(skerrivel::Compression::kGzip, Lines(100, 103, "z")));
  view.OpenAndRun(gz.string());
  command(skerrivel::Command::kFollow);
  shots.Take(QStringLiteral("17-09-follow-compressed-alone"));
  view.OpenAndRun(std::vector<std::string>{gz.string(), log.string()});
  command(skerrivel::Command::kFollow);
  shots.Take(QStringLiteral("17-10-follow-compressed-beside-plain"));

  // F5 while following.
  command(skerrivel::Command::kRedisplay);
  shots.Take(QStringLiteral("17-11-redisplay-ends-following"));

  // A long status text, its tip, and the list of every warned file.
  std::vector<std::string> files = {log.string()};
  for (int i = 0; i < 12; ++i) {
    const fs::path other = folder / ("unrelated-" + std::to_string(i) + ".txt");
    WriteFile(other, "no records in this file\n");
    files.push_back(other.string());
  }
  files.push_back((folder / "missing.log").string());
  view.OpenAndRun(files);
  shots.Take(QStringLiteral("17-12-long-text-cut"));
  // The pane is no Q_OBJECT of its own: found by its C++ type.
  skerrivel::StatusTextPane* pane = nullptr;
  for (QWidget* child : frame.statusBar()->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<skerrivel::StatusTextPane*>(child))
      pane = found;
  }
  // The tip the pane gives where the pointer rests on it.
  QToolTip::showText(pane->mapToGlobal(QPoint(40, 0)), pane->toolTip(), nullptr, {}, 60000);
  shots.Take(QStringLiteral("17-13-long-text-tip"), true);
  QToolTip::hideText();
  frame.statusBar()->findChild<QToolButton*>(QStringLiteral("warningListButton"))->click();
  shots.Take(QStringLiteral("17-14-warned-files-list"), true);
  if (auto* list = frame.findChild<QDialog*>(QStringLiteral("warningList")))
    list->close();

  // Grouped with a minimum group size: every record counted.
  const fs::path fruit = folder / "fruit.log";
  WriteFile(fruit, Lines(0, 3, "apple") + Lines(3, 4, "fig") + Lines(4, 6, "pear"));
  kepApp.conditions() = skerrivel::SearchConditions{};
  kepApp.conditions().group[skerrivel::KeyIndex{1}] = 1;
  kepApp.conditions().minGroup = "2";
  view.OpenAndRun(fruit.string());
  shots.Take(QStringLiteral("17-15-groups-under-the-minimum-counted"));

  // A search condition on.
  prompts.nextConditions = skerrivel::SearchConditions{};
  prompts.nextConditions.Value(skerrivel::KeyIndex{1}, skerrivel::ConditionSlot{0}) = "apple";
  command(skerrivel::Command::kSearch);
  shots.Take(QStringLiteral("17-16-search-condition-on"));
  return 0;
}
