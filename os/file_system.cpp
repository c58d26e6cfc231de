// Metadata, names and folders through the replaceable calls, each retried when interrupted.
#include "os/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <memory>

#include "os/retrying.h"
#include "os/system_calls.h"

namespace skerrivel::os {

// The short functions wrap one call in ErrorOfRetried, which repeats it on EINTR and turns a
// negative result into errno. Each attempt asks Calls() for the table again. The functions that
// list a folder or resolve a path take errno themselves, straight after the failing call, before
// anything else can change it. CreateFolders rests on StatusOf, both for its quick answer and to
// judge what already stands in the way.
int StatusOf(const char* path, struct stat& status) {
  return ErrorOfRetried([&] { return Calls().stat(path, &status); });
}

int LinkStatusOf(const char* path, struct stat& status) {
  return ErrorOfRetried([&] { return Calls().lstat(path, &status); });
}

int StatusOf(int fd, struct stat& status) {
  return ErrorOfRetried([&] { return Calls().fstat(fd, &status); });
}

int CheckAccess(const char* path, int mode) {
  return ErrorOfRetried([&] { return Calls().access(path, mode); });
}

int ChangeOwner(int fd, uid_t owner, gid_t group) {
  return ErrorOfRetried([&] { return Calls().fchown(fd, owner, group); });
}

int ChangeMode(int fd, mode_t mode) {
  return ErrorOfRetried([&] { return Calls().fchmod(fd, mode); });
}

int Rename(const char* from, const char* to) {
  return ErrorOfRetried([&] { return Calls().rename(from, to); });
}

int AddName(const char* existing, const char* name) {
  return ErrorOfRetried(
      [&] { return Calls().linkat(AT_FDCWD, existing, AT_FDCWD, name, AT_SYMLINK_FOLLOW); });
}

int RemoveName(const char* path) {
  return ErrorOfRetried([&] { return Calls().unlink(path); });
}

int CreateFolders(const std::filesystem::path& folder) {
  struct stat status {};
  // The usual case, a folder that is there already, costs one call.
  const int missing = StatusOf(folder.c_str(), status);
  if (missing == 0)
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  // ENOTDIR goes on to the walk as well: with a regular file at a, asking for a/b ends there with
  // ENOTDIR from the check of a.
  if (missing != ENOENT && missing != ENOTDIR)
    return missing;
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    // For /a/b this grows as "/", "/a", "/a/b", so each parent exists before its child is made.
    made /= part;
    const int error = ErrorOfRetried([&] { return Calls().mkdir(made.c_str(), 0777); });
    // Expected for parents already there, and for a folder another process made since the first
    // check. StatusOf follows links, so a link to a folder passes, while a dangling one gives
    // ENOENT.
    if (error == EEXIST) {
      if (const int unseen = StatusOf(made.c_str(), status); unseen != 0)
        return unseen;
      if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    } else if (error != 0) {
      return error;
    }
  }
  return 0;
}

int ListFolder(const char* folder, std::vector<std::string>& names) {
  const SystemCalls& calls = Calls();
  // The table is fetched once, so the stream is closed by the closedir that belongs to its
  // opendir.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(
      RetryingPointer([&] { return calls.opendir(folder); }), calls.closedir);
  if (!listing)
    return errno;
  for (;;) {
    // readdir leaves errno alone at the end of the folder and sets it on a failure.
    errno = 0;
    const dirent* entry = calls.readdir(listing.get());
    if (entry == nullptr)
      return errno;
    // The view points into the entry, which the next readdir may overwrite; emplace_back copies
    // the text in time.
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
}

int ReadLink(const char* path, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    // readlink adds no terminator, so n alone tells the length. A text of 300 bytes fills the
    // first 256, the buffer doubles to 512, and the second call returns 300, which fits.
    const ssize_t n =
        Retrying([&] { return Calls().readlink(path, buffer.data(), buffer.size()); });
    if (n < 0)
      return errno;
    // A text that fills the buffer may have been cut.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      target = std::move(buffer);
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int RealPath(const char* path, std::string& real) {
  // realpath writes into this array, so there is no allocated result to free.
  char resolved[PATH_MAX];
  if (RetryingPointer([&] { return Calls().realpath(path, resolved); }) == nullptr)
    return errno;
  real = resolved;
  return 0;
}

int FileSystemOf(const char* path, struct statfs& info) {
  return ErrorOfRetried([&] { return Calls().statfs(path, &info); });
}

}  // namespace skerrivel::os
