// The system calls that every use of files and folders goes through, replaceable by tests so that
// they can make a call be interrupted (EINTR), move fewer bytes than asked, or fail as a missing
// permission would whoever runs the tests. Callers use the retrying functions of file_io.h and
// file_system.h rather than these.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>

namespace skerrivel::os {

struct SystemCalls {
  // Bytes in and out of descriptors.
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* bytes, std::size_t size);
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t size, off_t offset);
  // Descriptors.
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  int (*flock)(int fd, int operation);
  int (*fsync)(int fd);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* status);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*ftruncate)(int fd, off_t size);
  // Names.
  int (*stat)(const char* path, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*access)(const char* path, int mode);
  int (*rename)(const char* from, const char* to);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  char* (*realpath)(const char* path, char* resolved);
  int (*statfs)(const char* path, struct statfs* info);
  // Folders' entries.
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
};

// The calls in use: the system's own unless a test replaced them.
const SystemCalls& Calls();

// Puts calls in place of the current ones until destroyed. For tests, made while no other thread
// reads or writes files.
class ReplacedSystemCalls {
 public:
  explicit ReplacedSystemCalls(const SystemCalls& calls);
  ~ReplacedSystemCalls();
  ReplacedSystemCalls(const ReplacedSystemCalls&) = delete;
  ReplacedSystemCalls& operator=(const ReplacedSystemCalls&) = delete;

 private:
  const SystemCalls* previous_;
};

// The system's own calls, for a replacement that passes some calls on.
const SystemCalls& RealSystemCalls();

}  // namespace skerrivel::os
