// Where an output file name leads before anything is written to it: one of this process's open
// descriptors, or a file whose symbolic links have been followed.
#pragma once

#include <filesystem>

namespace skerrivel {

struct ResolvedTarget {
  // The name stands for this open descriptor of the process (/dev/stdout, /dev/fd/3,
  // /proc/self/fd/3, or a link to one of them); -1 otherwise.
  int descriptor = -1;
  // When descriptor is -1: the name with its symbolic links followed, the file to write. It may
  // not exist yet.
  std::filesystem::path path;
};

// Follows target's symbolic links itself, stopping at a name of one of the process's descriptors.
// A link in a sticky folder that others may write to (such as /tmp) is followed only when it
// belongs to this user or to the folder's owner, so that a link planted there by somebody else
// never redirects the output: EACCES otherwise. This is the rule the kernel applies with
// fs.protected_symlinks on, applied here whatever that setting. Returns errno, 0 on success.
int ResolveTarget(const std::filesystem::path& target, ResolvedTarget& resolved);

}  // namespace skerrivel
