// Replacing a file's content without ever leaving it half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/descriptor.h"
#include "os/file_error.h"

namespace skerrivel {

// Writes into a temporary file beside the target and renames it over the target on Commit.
// Destroying it without Commit removes the temporary file and leaves the target as it was.
// The new file gets the old file's owner, group and permissions, or the usual ones for a new file
// (0666 less the umask). A target that is a symbolic link stays one: the file it points to is
// replaced (links are followed as ResolveTarget does, so a link planted by another user in a
// sticky folder is refused).
// Where the file system allows, the temporary file has no name until Commit, so nothing is left
// behind even when the process is killed; otherwise it is a hidden name that fits in 255 bytes,
// removed on SIGINT, SIGTERM and SIGHUP once RemoveTemporariesOnSignals is installed.
// The first failed Write makes every later Write and the Commit fail with the same error.
// A failure is a write error naming the target as given.
class AtomicFile {
 public:
  enum class Temporary { kUnnamedWherePossible, kNamed };
  explicit AtomicFile(std::filesystem::path target,
                      Temporary temporary = Temporary::kUnnamedWherePossible);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // No error on success. errno EPERM when the old file's owner or group cannot be given to the
  // new one (only its owner, or root, may); EACCES for a read-only target, also for root.
  [[nodiscard]] FileError Open();
  [[nodiscard]] FileError Write(std::string_view bytes);
  // Flushes, syncs and renames over the target.
  [[nodiscard]] FileError Commit();

 private:
  // These give errno, 0 on success.
  int OpenTemporary();
  int CreateNamedTemporary();
  int LinkUnnamedTemporary();
  int Finish();
  void Discard();
  FileError Failure(int errnoValue) const;

  std::filesystem::path target_;
  Temporary kind_;
  // target_ with its symbolic links followed: the file that Commit replaces.
  std::filesystem::path destination_;
  std::filesystem::path temporary_;  // empty while the temporary file has no name
  int temporaryTicket_ = -1;         // for removal on a signal
  os::Descriptor fd_;
  int error_ = 0;  // errno of the first failed Write or Commit
};

// The hidden name of a temporary file beside a file called name: "." + name + ".tmp-" + 16 hex
// digits, with name cut so that the whole fits in 255 bytes.
std::string TemporaryNameFor(const std::string& name, std::uint64_t bits);
// Whether candidate is such a name for a file called name.
bool IsTemporaryNameFor(const std::string& candidate, const std::string& name);

}  // namespace skerrivel
