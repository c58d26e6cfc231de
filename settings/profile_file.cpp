// kep.ini on disk: each read parses the file afresh, each write replaces it atomically.
#include "settings/profile_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "os/atomic_file.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/folder_lock.h"
#include "os/target_path.h"
#include "settings/ini_document.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// The whole file into bytes. Only regular files are read: O_NONBLOCK keeps a FIFO put in the
// file's place from blocking the open, and the type check keeps it (or a device, or a folder) from
// being read at all.
FileError ReadWholeFile(const fs::path& path, std::string& bytes) {
  const auto failure = [&path](int errnoValue) {
    return FileErrorFromErrno(errnoValue, path.string(), false);
  };
  const os::Opened file = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.error != 0) {
    return failure(file.error);
  }
  struct stat status {};
  if (const int error = os::StatusOf(file.descriptor.get(), status); error != 0) {
    return failure(error);
  }
  if (S_ISDIR(status.st_mode)) {
    return failure(EISDIR);
  }
  if (!S_ISREG(status.st_mode)) {
    return FileError{FileErrorKind::kNotRegularFile, 0, path.string()};
  }
  const FileError tooLarge{FileErrorKind::kTooLarge, 0, path.string()};
  if (static_cast<std::uint64_t>(status.st_size) > kMaxProfileBytes) {
    return tooLarge;
  }
  bytes.clear();
  const int error =
      os::ReadToEnd(file.descriptor.get(), bytes, static_cast<std::size_t>(status.st_size));
  if (error != 0) {
    return failure(error);
  }
  // It grew while read.
  return bytes.size() > kMaxProfileBytes ? tooLarge : FileError{};
}

// Removes what killed writers of the file name in folder left: hidden temporary files of its
// replacement. Only while the folder's lock is held, when no writer of that file is at work.
void RemoveLeftTemporaries(const fs::path& folder, const std::string& name) {
  std::vector<std::string> names;
  os::ListFolder(folder.c_str(), names);
  for (const std::string& found : names) {
    if (IsTemporaryNameFor(found, name)) {
      os::RemoveName((folder / found).c_str());
    }
  }
}

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  // Without any home folder the file lies below the current folder rather than nowhere.
  return {};
}

}  // namespace

// The values point into the bytes beside them, which never move.
struct ProfileFile::Held {
  explicit Held(std::string read) : bytes(std::move(read)), values(bytes) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  const std::string bytes;
  const IniValues values;
};

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

ProfileFile ProfileFile::FromBytes(std::filesystem::path path, std::string bytes) {
  ProfileFile profile(std::move(path));
  profile.bytes_ = std::make_shared<const Held>(std::move(bytes));
  return profile;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize) const {
  if (bufferSize == 0) {
    return {};
  }
  std::string text;
  std::string_view value = defaultValue;
  std::optional<std::string_view> found;
  if (bytes_ != nullptr) {
    found = bytes_->values.Find(section, key);
  } else if (!ReadWholeFile(path_, text)) {
    found = FindIniValue(text, section, key);
  }
  // An unreadable file reads like a missing one: every value is its default.
  if (found) {
    value = *found;
  }
  return std::string(value.substr(0, bufferSize - 1));
}

ProfileFile ProfileFile::Snapshot() const {
  if (bytes_ != nullptr) {
    return *this;
  }
  std::string text;
  FileError unread = ReadWholeFile(path_, text);
  ProfileFile snapshot = FromBytes(path_, unread ? std::string() : std::move(text));
  snapshot.readError_ = std::move(unread);
  return snapshot;
}

FileError ProfileFile::WriteString(std::string_view section, std::string_view key,
                                   std::string_view value) {
  return WriteStrings({{std::string(section), std::string(key), std::string(value)}});
}

FileError ProfileFile::WriteStrings(const std::vector<ProfileWrite>& writes) {
  const auto failure = [this](int errnoValue) {
    return FileErrorFromErrno(errnoValue, path_.string(), true);
  };
  if (bytes_ != nullptr) {
    return failure(EROFS);
  }
  for (const ProfileWrite& write : writes) {
    if (!CanWriteIniValue(write.section, write.key, write.value)) {
      return FileError{FileErrorKind::kWriteError, EINVAL, path_.string()};
    }
  }
  // The file that a rename will replace: the lock belongs in its folder.
  ResolvedTarget destination;
  if (const int error = ResolveTarget(path_, destination); error != 0) {
    return failure(error);
  }
  if (destination.descriptor >= 0) {
    return failure(EINVAL);
  }
  if (destination.path.has_parent_path()) {
    if (const int error = os::CreateFolders(destination.path.parent_path()); error != 0) {
      return failure(error);
    }
  }
  // The folder, which the file is renamed into, holds the lock for every writer of the file.
  const os::FolderLock lock(destination.path.parent_path());
  if (lock.error() != 0) {
    return failure(lock.error());
  }
  RemoveLeftTemporaries(
      destination.path.has_parent_path() ? destination.path.parent_path() : fs::path("."),
      destination.path.filename().string());
  std::string text;
  if (FileError unread = ReadWholeFile(path_, text); unread.kind == FileErrorKind::kNotFound) {
    text.clear();
  } else if (unread) {
    // Writing now would replace a file we could not read by one holding only this key.
    return unread;
  }

  bool changed = false;
  for (const ProfileWrite& write : writes) {
    const IniEdit edit = PlanIniWrite(text, write.section, write.key, write.value);
    if (std::string_view(text).substr(edit.offset, edit.eraseLength) == edit.insertion) {
      continue;
    }
    try {
      text.replace(edit.offset, edit.eraseLength, edit.insertion);
    } catch (const std::bad_alloc&) {
      return failure(ENOMEM);
    }
    changed = true;
  }
  if (!changed) {
    return {};
  }
  AtomicFile file(path_);
  FileError error = file.Open();
  if (!error) {
    error = file.Write(text);
  }
  return error ? error : file.Commit();
}

std::filesystem::path DefaultProfilePath() {
  const fs::path relative = fs::path("skerrivel") / "kep.ini";
  if (const char* configHome = std::getenv("XDG_CONFIG_HOME");
      configHome != nullptr && *configHome != '\0' && fs::path(configHome).is_absolute()) {
    return configHome / relative;
  }
  return HomeFolder() / ".config" / relative;
}

}  // namespace skerrivel
