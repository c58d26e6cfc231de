// What the program remembers of the user's files between runs, in the per-user store beside the
// window placement: the files and folders opened last, and the folders the choosers last showed.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace skerrivel {

inline constexpr qsizetype kRecentFileCount = 4;

// One entry of the list: the files and folders one open named, as absolute paths, in that order.
using RecentOpen = QStringList;

// The opens of last, newest first, at most kRecentFileCount. A list stored by an older version
// (one path an entry) reads as it was.
QList<RecentOpen> LoadRecentFiles(QSettings& settings);
// opens with open put first (moved there when it is in the list already), at most
// kRecentFileCount.
QList<RecentOpen> WithRecentFile(QList<RecentOpen> opens, const RecentOpen& open);
// The stored list with open put first, stored.
QList<RecentOpen> AddRecentFile(QSettings& settings, const RecentOpen& open);

enum class Chooser { kOpen, kCsv, kChart };
// The folder the chooser showed a file in last time; empty when none is remembered.
QString LastFolder(QSettings& settings, Chooser chooser);
// Remembers the folder of the chosen file.
void RememberFolderOf(QSettings& settings, Chooser chooser, const QString& chosenFile);

}  // namespace skerrivel
