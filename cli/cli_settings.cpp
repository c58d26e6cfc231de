// Reading the settings file's bytes once, from a file, a FIFO, a pipe or standard input.
#include "cli/cli_settings.h"

#include <cerrno>
#include <new>
#include <string>

#include "engine/input/byte_source.h"
#include "os/file_io.h"
#include "settings/profile_file.h"

namespace skerrivel::cli {

// Reads a settings text whole into memory, from a path or from a descriptor that is already open,
// until a read gives zero bytes. Both ways return either the complete text or a FileError, never
// the part read before a failure. The size limit is applied while reading, since a pipe doesn't
// tell its length beforehand.
ValueOrReason<std::string, FileError> ReadSettingsOnce(const std::filesystem::path& path,
                                                       bool required) {
  OpenedSource opened = OpenFileSource(
      path.string(), OpenFileOptions{.regularFilesOnly = !required, .storedBytes = true});
  if (!opened.source) {
    // A missing optional file counts as empty settings, so a rule given wholly on the command line
    // needs none; other errors, such as EACCES, still fail.
    if (!required && opened.error.errnoValue == ENOENT)
      return std::string();
    return std::move(opened.error);
  }
  std::string bytes;
  try {
    char buffer[65536];
    for (;;) {
      ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
      if (read.error)
        return std::move(read.error);
      if (read.bytes == 0)
        break;
      bytes.append(buffer, read.bytes);
      if (bytes.size() > kMaxProfileBytes)
        return FileError{FileErrorKind::kTooLarge, 0, path.string()};
    }
  } catch (const std::bad_alloc&) {
    return FileErrorFromErrno(ENOMEM, path.string(), false);
  }
  return bytes;
}

ValueOrReason<std::string, FileError> ReadSettingsFrom(int fd, const std::string& name) {
  std::string bytes;
  try {
    char buffer[65536];
    for (;;) {
      const os::ReadResult read = os::ReadSome(fd, buffer, sizeof buffer);
      if (read.error != 0)
        return FileErrorFromErrno(read.error, name, false);
      if (read.bytes == 0)
        break;
      bytes.append(buffer, read.bytes);
      // Checked after each append: exactly kMaxProfileBytes passes, and bytes never outgrows the
      // limit by more than one buffer.
      if (bytes.size() > kMaxProfileBytes)
        return FileError{FileErrorKind::kTooLarge, 0, name};
    }
  } catch (const std::bad_alloc&) {
    return FileErrorFromErrno(ENOMEM, name, false);
  }
  return bytes;
}

}  // namespace skerrivel::cli
