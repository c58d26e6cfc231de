// Files' modification times, through the system-call seam.
#include "os/file_times.h"

#include <algorithm>

#include "os/file_system.h"

namespace skerrivel::os {

// Keeps a running maximum of st_mtime in whole seconds, started from the first readable file's own
// time; a path whose status fails is skipped.
std::optional<std::time_t> NewestModificationTime(const std::vector<std::string>& paths) {
  std::optional<std::time_t> newest;
  for (const std::string& path : paths) {
    struct stat status {};
    if (StatusOf(path.c_str(), status) == 0)
      newest = std::max(newest.value_or(status.st_mtime), status.st_mtime);
  }
  return newest;
}

}  // namespace skerrivel::os
