// Files' metadata, their names and folders: every call retried when a signal interrupts it. Each
// function gives errno on failure and 0 on success.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <filesystem>
#include <string>
#include <vector>

namespace skerrivel::os {

// stat(2) of what path leads to, its links followed; of the link itself; of an open descriptor.
int StatusOf(const char* path, struct stat& status);
int LinkStatusOf(const char* path, struct stat& status);
int StatusOf(int fd, struct stat& status);

// access(2): whether this user may use path in mode (R_OK, W_OK, X_OK), by its real IDs.
int CheckAccess(const char* path, int mode);

// Gives fd's file this owner and group; these permission bits.
int ChangeOwner(int fd, uid_t owner, gid_t group);
int ChangeMode(int fd, mode_t mode);

// rename(2): from takes the place of to, whatever was there.
int Rename(const char* from, const char* to);
// Gives the file that existing leads to one more name, following existing's links (so that
// /proc/self/fd/N names the descriptor's file, also one without a name yet).
int AddName(const char* existing, const char* name);
// unlink(2). Safe in a signal handler.
int RemoveName(const char* path);

// Makes folder and the folders above it that are missing, each with mode 0777 less the umask.
// ENOTDIR when something other than a folder is in the way.
int CreateFolders(const std::filesystem::path& folder);

// The names in folder, "." and ".." left out, in the order the file system gives them; on a
// failure part way, the names read until then.
int ListFolder(const char* folder, std::vector<std::string>& names);

// The text of the symbolic link at path.
int ReadLink(const char* path, std::string& target);
// path with its links, "." and ".." resolved, from the root.
int RealPath(const char* path, std::string& real);

// statfs(2): the file system that holds path.
int FileSystemOf(const char* path, struct statfs& info);

}  // namespace skerrivel::os
