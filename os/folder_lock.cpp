// Locking a folder with flock on a descriptor of its own.
#include "os/folder_lock.h"

#include <fcntl.h>

namespace skerrivel::os {

FolderLock::FolderLock(const std::filesystem::path& folder)
    : folder_(Open((folder.empty() ? std::filesystem::path(".") : folder).c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      error_(folder_.error != 0 ? folder_.error : LockExclusive(folder_.descriptor.get())) {}

}  // namespace skerrivel::os
