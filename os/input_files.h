// The files one open reads, in the window or in the batch command: the files the user named and
// the regular files of the folders the user named, oldest first.
#pragma once

#include <string>
#include <vector>

namespace skerrivel {

// named holds paths as the user named them (file system bytes), from the file dialog or a drop.
// A folder stands for the regular files directly in it (symbolic links to them included); names
// starting with a dot, subfolders, FIFOs, sockets, devices and broken links in it are left out.
// A folder that cannot be listed, and every named path that is not a folder, are kept as they
// are, so that the run reads them and names what is wrong with them. A file reached twice (named
// and in a named folder, or by two names) is read once, under the name it was first reached by.
// Order: oldest modification time first, equal times by path (bytes); paths whose time cannot
// be read come last, by path.
// With Subfolders::kIncluded, a folder stands also for the files of its subfolders (not hidden
// ones), at every depth, each folder once however many links lead to it; all ordered together.
enum class Subfolders { kLeftOut, kIncluded };
std::vector<std::string> ListInputFiles(const std::vector<std::string>& named,
                                        Subfolders subfolders = Subfolders::kLeftOut);

// Whether path names a folder (following links).
bool IsFolder(const std::string& path);

}  // namespace skerrivel
