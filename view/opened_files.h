// How the files of one open are named to the user: in the window's title and the progress
// dialog, and in the status bar's count of those that could not be read and its warning about
// those the rule could not read as text of its code page.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/scan/pick_up_inputs.h"

namespace skerrivel {

// The title while files (file system bytes, at least one) are open: the program's name, " - "
// and the first file's path, followed by how many more there are.
QString OpenedFilesTitle(const std::vector<std::string>& files);
// The title while a folder is open: the program's name, " - ", the folder's path and how many of
// its files are read.
QString OpenedFolderTitle(const std::string& folder, std::size_t files);
// The files as the progress dialog names them: the first file's name and how many more.
QString OpenedFilesName(const std::vector<std::string>& files);
// Added to a run's account when some of its files could not be read; empty when none failed.
QString FailedFilesNote(std::size_t failed, std::size_t files);
// The message of each input that could not be read or was read only up to a damage, one a line,
// each naming its file, in the order read; past kFailuresListed of them, how many more. Empty when
// none failed.
inline constexpr std::size_t kFailuresListed = 10;
QString FailedFilesMessage(const std::vector<InputReport>& inputs);
// The damage of the first input read only up to a damage, and how many more were; empty when
// none was.
QString DamagedFilesNote(const std::vector<InputReport>& inputs);
// The encoding warning of the first input read (not failed) that has one, with where the rule's
// code page is chosen when another one may read it, and how many more have one; empty when none
// has.
QString EncodingWarningNote(const std::vector<InputReport>& inputs, const CodePage& codePage);
// Every input's failure or encoding warning, one a line in the order read: what the two above
// tell in part.
QStringList FileWarnings(const std::vector<InputReport>& inputs, const CodePage& codePage);

}  // namespace skerrivel
