// The recent-files list and the choosers' last folders in the per-user store.
#include "app/user_history.h"

#include <QFileInfo>

namespace skerrivel {
namespace {

// Keeps the recent opens and one folder for each chooser in the settings object the caller passes.
// Reading tidies the stored list, and adding an open rewrites the whole list from that tidied
// copy. Each group or array begun is ended before returning, so the caller's object comes back at
// the group it was in.
const QString kRecentGroup = QStringLiteral("RecentFiles");
const QString kRecentOpens = QStringLiteral("opens");
const QString kRecentPaths = QStringLiteral("paths");
// An older version's list, one path an entry.
const QString kRecentKey = QStringLiteral("files");
const QString kFolderGroup = QStringLiteral("Folders");

QString FolderKey(Chooser chooser) {
  switch (chooser) {
    case Chooser::kOpen:
      return QStringLiteral("open");
    case Chooser::kCsv:
      return QStringLiteral("csv");
    case Chooser::kChart:
      return QStringLiteral("chart");
  }
  return QStringLiteral("open");
}

}  // namespace

QList<RecentOpen> LoadRecentFiles(QSettings& settings) {
  QList<RecentOpen> opens;
  settings.beginGroup(kRecentGroup);
  const int stored = settings.beginReadArray(kRecentOpens);
  for (int i = 0; i < stored; ++i) {
    settings.setArrayIndex(i);
    RecentOpen open = settings.value(kRecentPaths).toStringList();
    // Empty paths go before the duplicate test: {"/a", ""} then equals {"/a"}, and the earlier,
    // newer entry stays.
    open.removeAll(QString());
    if (!open.isEmpty() && !opens.contains(open))
      opens.push_back(std::move(open));
  }
  settings.endArray();
  // A missing array also reads as size 0. The older key lies in the group itself, so it is read
  // after endArray.
  if (stored == 0) {
    for (const QString& path : settings.value(kRecentKey).toStringList()) {
      if (!path.isEmpty() && !opens.contains(RecentOpen{path}))
        opens.push_back(RecentOpen{path});
    }
  }
  settings.endGroup();
  if (opens.size() > kRecentFileCount)
    opens.resize(kRecentFileCount);
  return opens;
}

QList<RecentOpen> WithRecentFile(QList<RecentOpen> opens, const RecentOpen& open) {
  // With A, B, C, D stored, opening C gives C, A, B, D; opening E gives E, A, B, C.
  opens.removeAll(open);
  opens.prepend(open);
  if (opens.size() > kRecentFileCount)
    opens.resize(kRecentFileCount);
  return opens;
}

QList<RecentOpen> AddRecentFile(QSettings& settings, const RecentOpen& open) {
  const QList<RecentOpen> opens = WithRecentFile(LoadRecentFiles(settings), open);
  settings.beginGroup(kRecentGroup);
  settings.remove(kRecentKey);
  // Cleared first, since entries past the end of a shorter list would otherwise stay in the store.
  settings.remove(kRecentOpens);
  settings.beginWriteArray(kRecentOpens, static_cast<int>(opens.size()));
  for (qsizetype i = 0; i < opens.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    settings.setValue(kRecentPaths, opens[i]);
  }
  settings.endArray();
  settings.endGroup();
  settings.sync();
  return opens;
}

QString LastFolder(QSettings& settings, Chooser chooser) {
  settings.beginGroup(kFolderGroup);
  const QString folder = settings.value(FolderKey(chooser)).toString();
  settings.endGroup();
  return folder;
}

void RememberFolderOf(QSettings& settings, Chooser chooser, const QString& chosenFile) {
  settings.beginGroup(kFolderGroup);
  // The parent of the chosen path: "/a/b/c.txt" gives "/a/b", and a chosen folder "/a/b" gives
  // "/a".
  settings.setValue(FolderKey(chooser), QFileInfo(chosenFile).absolutePath());
  settings.endGroup();
  settings.sync();
}

}  // namespace skerrivel
