// The recent-files list and the choosers' last folders in the per-user store.
#include "app/user_history.h"

#include <QFileInfo>

namespace skerrivel {
namespace {

// Keeps the recent paths and one folder for each chooser in the settings object the caller passes
// in. Each group opened is closed again before the function returns, so later calls start from the
// caller's own group. The functions that store a value also sync before returning.
const QString kRecentGroup = QStringLiteral("RecentFiles");
const QString kRecentKey = QStringLiteral("files");
const QString kFolderGroup = QStringLiteral("Folders");

QString FolderKey(Chooser chooser) {
  return chooser == Chooser::kOpen ? QStringLiteral("open") : QStringLiteral("csv");
}

}  // namespace

QStringList LoadRecentFiles(QSettings& settings) {
  settings.beginGroup(kRecentGroup);
  QStringList files = settings.value(kRecentKey).toStringList();
  settings.endGroup();
  // QString() equals an empty string too, so blank entries go. Cleaning before the cut keeps them
  // from taking up places.
  files.removeAll(QString());
  files.removeDuplicates();
  if (files.size() > kRecentFileCount)
    files.resize(kRecentFileCount);
  return files;
}

QStringList WithRecentFile(QStringList files, const QString& path) {
  // Removing first moves a known path instead of repeating it: A, B, C with B gives B, A, C.
  files.removeAll(path);
  files.prepend(path);
  if (files.size() > kRecentFileCount)
    files.resize(kRecentFileCount);
  return files;
}

QStringList AddRecentFile(QSettings& settings, const QString& path) {
  const QStringList files = WithRecentFile(LoadRecentFiles(settings), path);
  settings.beginGroup(kRecentGroup);
  settings.setValue(kRecentKey, files);
  settings.endGroup();
  settings.sync();
  return files;
}

QString LastFolder(QSettings& settings, Chooser chooser) {
  settings.beginGroup(kFolderGroup);
  const QString folder = settings.value(FolderKey(chooser)).toString();
  settings.endGroup();
  return folder;
}

void RememberFolderOf(QSettings& settings, Chooser chooser, const QString& chosenFile) {
  settings.beginGroup(kFolderGroup);
  // absolutePath drops the last component, so choosing the folder /a/b remembers /a.
  settings.setValue(FolderKey(chooser), QFileInfo(chosenFile).absolutePath());
  settings.endGroup();
  settings.sync();
}

}  // namespace skerrivel
