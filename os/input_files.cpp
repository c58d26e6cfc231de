// A folder's regular files and the order in which an open reads what the user named.
#include "os/input_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "os/file_system.h"

namespace skerrivel {
namespace {

struct FoundFile {
  std::string path;
  // Unset when the file's status cannot be read: the run will say why.
  std::optional<struct stat> status;
};

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/')
    return folder + name;
  return folder + '/' + name;
}

using FileId = std::pair<dev_t, ino_t>;

// Appends the regular files directly in folder, and those of its subfolders when they are
// included (each folder once: foldersSeen); false when the folder cannot be listed (also
// when the listing fails part way, so that none of its files goes missing unsaid).
bool AppendFolderFiles(const std::string& folder, Subfolders subfolders,
                       std::set<FileId>& foldersSeen, std::vector<FoundFile>& found) {
  std::vector<std::string> names;
  if (os::ListFolder(folder.c_str(), names) != 0)
    return false;
  for (const std::string& name : names) {
    if (name.front() == '.')
      continue;
    std::string path = JoinPath(folder, name);
    struct stat status {};
    const int error = os::StatusOf(path.c_str(), status);
    if (error == 0) {
      if (S_ISREG(status.st_mode)) {
        found.push_back({std::move(path), status});
      } else if (S_ISDIR(status.st_mode) && subfolders == Subfolders::kIncluded &&
                 foldersSeen.emplace(status.st_dev, status.st_ino).second &&
                 !AppendFolderFiles(path, subfolders, foldersSeen, found)) {
        found.push_back({std::move(path), std::nullopt});
      }
      continue;
    }
    // A broken link, or a file removed since the listing: nothing to read. Anything else
    // (no right to look) is kept for the run to report by name.
    if (error != ENOENT && error != ELOOP && error != ENOTDIR)
      found.push_back({std::move(path), std::nullopt});
  }
  return true;
}

bool Older(const FoundFile& a, const FoundFile& b) {
  if (a.status.has_value() != b.status.has_value())
    return a.status.has_value();
  if (a.status) {
    const timespec& ta = a.status->st_mtim;
    const timespec& tb = b.status->st_mtim;
    if (ta.tv_sec != tb.tv_sec || ta.tv_nsec != tb.tv_nsec)
      return std::tie(ta.tv_sec, ta.tv_nsec) < std::tie(tb.tv_sec, tb.tv_nsec);
  }
  return a.path < b.path;
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat status {};
  return os::StatusOf(path.c_str(), status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> ListInputFiles(const std::vector<std::string>& named,
                                        Subfolders subfolders) {
  std::vector<FoundFile> found;
  std::set<FileId> foldersSeen;
  for (const std::string& path : named) {
    struct stat status {};
    if (os::StatusOf(path.c_str(), status) != 0) {
      found.push_back({path, std::nullopt});
      continue;
    }
    if (S_ISDIR(status.st_mode))
      foldersSeen.emplace(status.st_dev, status.st_ino);
    if (!S_ISDIR(status.st_mode) || !AppendFolderFiles(path, subfolders, foldersSeen, found))
      found.push_back({path, status});
  }

  // The first name a file was reached by is the one kept.
  std::set<FileId> filesSeen;
  std::set<std::string> pathsSeen;
  std::vector<FoundFile> distinct;
  for (FoundFile& file : found) {
    const bool firstTime = file.status
                               ? filesSeen.emplace(file.status->st_dev, file.status->st_ino).second
                               : pathsSeen.insert(file.path).second;
    if (firstTime)
      distinct.push_back(std::move(file));
  }

  std::stable_sort(distinct.begin(), distinct.end(), Older);
  std::vector<std::string> paths;
  paths.reserve(distinct.size());
  for (FoundFile& file : distinct)
    paths.push_back(std::move(file.path));
  return paths;
}

}  // namespace skerrivel
