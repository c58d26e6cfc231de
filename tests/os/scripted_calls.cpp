// The scripted calls: each decides from the script, then passes on to the system's call.
#include "tests/os/scripted_calls.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;

// The one script and its counters are shared by the free functions below, which are plain function
// pointers in a table and so have no object to read from. Most calls go through Stopped first,
// then check the permissions or limits in the script, then reach the real call. Only the counters
// are atomic, so the script must not change while another thread makes calls.
CallScript script;
// Atomic: a pick-up in parts reads on several threads.
std::atomic<int> callCount{0};
std::atomic<int> interruptCount{0};
std::atomic<int> refusedCount{0};
std::atomic<std::size_t> bytesWritten{0};

// true when the script stops this call before the real one, with errno set.
bool Stopped() {
  // The increment yields this call's own number, so threads running at once never share one.
  // Stopped calls count too.
  const int call = ++callCount;
  if (script.failErrno != 0) {
    errno = script.failErrno;
    return true;
  }
  // Odd calls fail and even ones pass: call 1 gets EINTR, its retry is call 2 and goes through. A
  // failErrno takes precedence, and then no interruption is counted.
  if (script.interrupt && call % 2 == 1) {
    ++interruptCount;
    errno = EINTR;
    return true;
  }
  return false;
}

// A path as the script lists it: lexically normal, without a slash at the end.
std::string Normal(const fs::path& path) {
  std::string normal = path.lexically_normal().string();
  // Normalization keeps a final slash: "a/./b/" becomes "a/b/" and only here "a/b". The size check
  // keeps the root "/" from becoming empty.
  while (normal.size() > 1 && normal.back() == '/')
    normal.pop_back();
  return normal;
}

// Compares spelling only: links are not resolved, and a relative path does not match its absolute
// form.
bool Lists(const std::vector<std::string>& paths, const fs::path& path) {
  const std::string wanted = Normal(path);
  return std::ranges::any_of(paths, [&](const std::string& p) { return Normal(p) == wanted; });
}

// Whether path's name lies in a folder that the script makes read-only.
bool NamedInReadOnlyFolder(const char* path) {
  // Normalizing first matters for "a/b/", whose parent would otherwise come out as "a/b" itself. A
  // bare "report.csv" has an empty parent, which stands for ".".
  const fs::path parent = fs::path(Normal(path)).parent_path();
  return Lists(script.readOnlyFolders, parent.empty() ? fs::path(".") : parent);
}

// Uses lstat directly, so a dangling link counts as an existing name and the check neither counts
// as a call nor gets interrupted.
bool Exists(const char* path) {
  struct stat status {};
  return ::lstat(path, &status) == 0;
}

// Only refusals for permissions are counted here, not calls ended by Stopped or by a full disk.
int Refuse(int errnoValue) {
  ++refusedCount;
  errno = errnoValue;
  return -1;
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  return Stopped() ? -1 : ::read(fd, buffer, std::min(size, script.mostBytes));
}

ssize_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  return Stopped() ? -1 : ::pread(fd, buffer, std::min(size, script.mostBytes), offset);
}

// How many of size bytes a write may move as the script says; -1 with errno set when none.
ssize_t WritableBytes(std::size_t size) {
  if (Stopped())
    return -1;
  if (script.writeErrno != 0) {
    errno = script.writeErrno;
    return -1;
  }
  const std::size_t written = bytesWritten;
  // A write of no bytes passes even on a full disk. With 5100 bytes free and 5000 written, a write
  // of 300 is cut to 100, and the next one fails with ENOSPC.
  if (written >= script.diskFreeBytes && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(std::min({size, script.mostBytes, script.diskFreeBytes - written}));
}

// The bytes a write moved, counted against the free space.
ssize_t Counted(ssize_t moved) {
  // Counts what the system really moved, so a failed write (-1) uses up no space.
  if (moved > 0)
    bytesWritten += static_cast<std::size_t>(moved);
  return moved;
}

ssize_t Write(int fd, const void* bytes, std::size_t size) {
  const ssize_t writable = WritableBytes(size);
  if (writable < 0)
    return -1;
  // The script's errors come before writeNothing, and a write that returns 0 this way leaves the
  // free space as it was.
  return script.writeNothing ? 0 : Counted(::write(fd, bytes, static_cast<std::size_t>(writable)));
}

ssize_t WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) {
  const ssize_t writable = WritableBytes(size);
  if (writable < 0)
    return -1;
  return script.writeNothing
             ? 0
             : Counted(::pwrite(fd, bytes, static_cast<std::size_t>(writable), offset));
}

int Open(const char* path, int flags, mode_t mode) {
  if (Stopped())
    return -1;
  const int access = flags & O_ACCMODE;
  const bool writes = access == O_WRONLY || access == O_RDWR;
  // O_TMPFILE shares bits with O_DIRECTORY, so all its bits must be compared. The path is then the
  // folder itself, not a name inside it.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (Lists(script.readOnlyFolders, path))
      return Refuse(EACCES);
  } else if ((flags & O_CREAT) != 0 && !Exists(path)) {
    if (NamedInReadOnlyFolder(path))
      return Refuse(EACCES);
  } else {
    // Reached also with O_CREAT when the name exists: the file's own permissions decide then, not
    // the folder's.
    if ((access == O_RDONLY || access == O_RDWR) && Lists(script.unreadable, path))
      return Refuse(EACCES);
    // O_TRUNC changes the content even with O_RDONLY, so it counts as writing.
    if ((writes || (flags & O_TRUNC) != 0) && Lists(script.immutable, path))
      return Refuse(EPERM);
  }
  return ::open(path, flags, mode);
}

// Bypasses the script, so descriptors are released even while every other call is made to fail.
int Close(int fd) {
  return ::close(fd);
}

int Lock(int fd, int operation) {
  return Stopped() ? -1 : ::flock(fd, operation);
}

int Sync(int fd) {
  return Stopped() ? -1 : ::fsync(fd);
}

off_t Seek(int fd, off_t offset, int whence) {
  return Stopped() ? -1 : ::lseek(fd, offset, whence);
}

int StatusOfDescriptor(int fd, struct stat* status) {
  return Stopped() ? -1 : ::fstat(fd, status);
}

int ChangeMode(int fd, mode_t mode) {
  return Stopped() ? -1 : ::fchmod(fd, mode);
}

int ChangeOwner(int fd, uid_t owner, gid_t group) {
  return Stopped() ? -1 : ::fchown(fd, owner, group);
}

int Resize(int fd, off_t size) {
  return Stopped() ? -1 : ::ftruncate(fd, size);
}

int StatusOf(const char* path, struct stat* status) {
  return Stopped() ? -1 : ::stat(path, status);
}

int LinkStatusOf(const char* path, struct stat* status) {
  return Stopped() ? -1 : ::lstat(path, status);
}

int Access(const char* path, int mode) {
  if (Stopped())
    return -1;
  // Checked before the folders, so a path in both lists gives EPERM.
  if ((mode & W_OK) != 0 && Lists(script.immutable, path))
    return Refuse(EPERM);
  if ((mode & W_OK) != 0 && Lists(script.readOnlyFolders, path))
    return Refuse(EACCES);
  if ((mode & R_OK) != 0 && Lists(script.unreadable, path))
    return Refuse(EACCES);
  return ::access(path, mode);
}

int Rename(const char* from, const char* to) {
  if (Stopped())
    return -1;
  // A rename takes a name out of one folder and puts one into another, so both must be writable.
  if (NamedInReadOnlyFolder(from) || NamedInReadOnlyFolder(to))
    return Refuse(EACCES);
  if (Lists(script.immutable, from) || Lists(script.immutable, to))
    return Refuse(EPERM);
  return ::rename(from, to);
}

int Link(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  if (Stopped())
    return -1;
  // An existing name goes on to linkat, which reports EEXIST. The folder of from does not matter,
  // as linking leaves it unchanged.
  if (!Exists(to) && NamedInReadOnlyFolder(to))
    return Refuse(EACCES);
  return ::linkat(fromFolder, from, toFolder, to, flags);
}

int Unlink(const char* path) {
  if (Stopped())
    return -1;
  if (NamedInReadOnlyFolder(path))
    return Refuse(EACCES);
  if (Lists(script.immutable, path))
    return Refuse(EPERM);
  return ::unlink(path);
}

int MakeFolder(const char* path, mode_t mode) {
  if (Stopped())
    return -1;
  if (!Exists(path) && NamedInReadOnlyFolder(path))
    return Refuse(EACCES);
  return ::mkdir(path, mode);
}

ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
  return Stopped() ? -1 : ::readlink(path, buffer, size);
}

char* RealPath(const char* path, char* resolved) {
  return Stopped() ? nullptr : ::realpath(path, resolved);
}

int FileSystemOf(const char* path, struct statfs* info) {
  return Stopped() ? -1 : ::statfs(path, info);
}

DIR* OpenFolder(const char* path) {
  if (Stopped())
    return nullptr;
  if (Lists(script.unreadable, path)) {
    // Called for errno and the count; its -1 is dropped because a failed opendir is told by null.
    Refuse(EACCES);
    return nullptr;
  }
  return ::opendir(path);
}

// Not scripted or counted: an opened folder can be read to its end.
dirent* ReadFolder(DIR* folder) {
  return ::readdir(folder);
}

int CloseFolder(DIR* folder) {
  return ::closedir(folder);
}

// Designated initializers must keep the order in which the struct declares its members.
constexpr os::SystemCalls kScripted = {
    .read = &Read,
    .pread = &ReadAt,
    .write = &Write,
    .pwrite = &WriteAt,
    .open = &Open,
    .close = &Close,
    .flock = &Lock,
    .fsync = &Sync,
    .lseek = &Seek,
    .fstat = &StatusOfDescriptor,
    .fchmod = &ChangeMode,
    .fchown = &ChangeOwner,
    .ftruncate = &Resize,
    .stat = &StatusOf,
    .lstat = &LinkStatusOf,
    .access = &Access,
    .rename = &Rename,
    .linkat = &Link,
    .unlink = &Unlink,
    .mkdir = &MakeFolder,
    .readlink = &ReadLink,
    .realpath = &RealPath,
    .statfs = &FileSystemOf,
    .opendir = &OpenFolder,
    .readdir = &ReadFolder,
    .closedir = &CloseFolder,
};

}  // namespace

ScriptedCalls::ScriptedCalls(const CallScript& first) : replaced_(kScripted) {
  Follow(first);
}

ScriptedCalls::~ScriptedCalls() = default;

// Also restarts the rhythm of interruptions and the disk's free space: the first call afterwards
// is number 1 again. The constructor relies on this, since the counters outlive each object.
void ScriptedCalls::Follow(const CallScript& next) {
  script = next;
  callCount = 0;
  interruptCount = 0;
  refusedCount = 0;
  bytesWritten = 0;
}

// Includes stopped and refused calls, but not close, readdir or closedir.
int ScriptedCalls::calls() const {
  return callCount;
}

int ScriptedCalls::interrupted() const {
  return interruptCount;
}

int ScriptedCalls::refused() const {
  return refusedCount;
}

}  // namespace skerrivel::testing
