// The private settings file (kep.ini): an INI file read and written one value at a time, as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_error.h"

namespace skerrivel {

// One INI file on disk, named by path. Unless made FromBytes (or a Snapshot), it holds no cached
// content: every read opens and parses the file afresh, so a value written by anyone (another part
// of the program, another run, a text editor) is seen by the next read. Section and key names match
// without regard to ASCII case; spaces and tabs around key names and values are ignored; values are
// bytes, never decoded. Writers in several processes are safe (see WriteString); within one
// process, callers use it from one thread. A settings file is a few hundred bytes, a few megabytes
// with hand-written comments; one past this is some other file put in its place (a log), refused
// rather than read into memory.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{64} << 20;

// One value to write: section/key set to value.
struct ProfileWrite {
  std::string section;
  std::string key;
  std::string value;
};

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path);
  // The settings of a file already read whole (one read per run, or a pipe that can be read only
  // once), named path in messages: reads come from these bytes, and writes are refused.
  static ProfileFile FromBytes(std::filesystem::path path, std::string bytes);

  // The value of section/key cut to bufferSize - 1 bytes (the cut may fall inside a double-byte
  // character). When the file, the section or the key is missing, the default, cut the same way.
  // A key present with an empty value reads as empty, not as the default. bufferSize 0 gives "".
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::size_t bufferSize) const;

  // The file as it is now, read once, so that several values come from one version of it (one
  // writer's change seen whole or not at all), each without reading the bytes again. A file that
  // cannot be read (missing, not a regular file, larger than kMaxProfileBytes, unreadable) gives a
  // snapshot of no values, which says why in readError(). A snapshot of settings made FromBytes is
  // a copy of them.
  ProfileFile Snapshot() const;
  // Why a snapshot holds no values; no error otherwise.
  const FileError& readError() const { return readError_; }

  // Sets section/key to value: replaced in place when the key exists, otherwise appended to its
  // section, the section (and the file and its folder) being created when missing. Every other
  // line is kept byte for byte. The file is replaced atomically (temporary file + rename), so a
  // failed write leaves the old file intact. Fails (naming path) when the write failed, when the
  // existing file could not be read (a read error; the file is left alone), and when a line break
  // in section, key or value, or a key holding '=' or starting with ';' or '[', would change the
  // file's lines (a write error, errno EINVAL). Writing the value a key already holds leaves the
  // file untouched. Always fails for settings made FromBytes (access denied, errno EROFS).
  // The read, change and replacement happen under an exclusive lock (flock) on the file's folder,
  // so that writers in other processes never lose each other's changes. A hidden temporary file
  // of this file's replacement found then is a killed writer's, and is removed.
  FileError WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Several values set as WriteString sets each, in this order, in one replacement of the file: a
  // reader sees all of them or none. Nothing is written when one of them could not be.
  FileError WriteStrings(const std::vector<ProfileWrite>& writes);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  struct Held;                         // bytes read once, and their values
  std::shared_ptr<const Held> bytes_;  // set for FromBytes and snapshots
  FileError readError_;                // a snapshot's
};

// Where the bare name kep.ini leads: $XDG_CONFIG_HOME/skerrivel/kep.ini, else
// ~/.config/skerrivel/kep.ini.
std::filesystem::path DefaultProfilePath();

}  // namespace skerrivel
