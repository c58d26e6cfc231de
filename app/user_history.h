// What the program remembers of the user's files between runs, in the per-user store beside the
// window placement: the files and folders opened last, and the folders the choosers last showed.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace skerrivel {

inline constexpr qsizetype kRecentFileCount = 4;

// The paths opened last, newest first, at most kRecentFileCount.
QStringList LoadRecentFiles(QSettings& settings);
// files with path put first (moved there when it is in the list already), at most
// kRecentFileCount.
QStringList WithRecentFile(QStringList files, const QString& path);
// The stored list with path put first, stored.
QStringList AddRecentFile(QSettings& settings, const QString& path);

enum class Chooser { kOpen, kCsv };
// The folder the chooser showed a file in last time; empty when none is remembered.
QString LastFolder(QSettings& settings, Chooser chooser);
// Remembers the folder of the chosen file.
void RememberFolderOf(QSettings& settings, Chooser chooser, const QString& chosenFile);

}  // namespace skerrivel
