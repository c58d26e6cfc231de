// Reading the settings file's bytes once, from a file, a FIFO or a pipe.
#include "cli/cli_settings.h"

#include <cerrno>
#include <new>
#include <string>

#include "engine/input/byte_source.h"

namespace skerrivel::cli {

std::optional<std::string> ReadSettingsOnce(const std::filesystem::path& path, bool required,
                                            FileError& error) {
  OpenedSource opened = OpenFileSource(
      path.string(), OpenFileOptions{.regularFilesOnly = false, .storedBytes = true});
  if (!opened.source) {
    if (!required && opened.error.errnoValue == ENOENT)
      return std::string();
    error = std::move(opened.error);
    return std::nullopt;
  }
  std::string bytes;
  try {
    char buffer[65536];
    for (;;) {
      ReadOutcome read = opened.source->Read(buffer, sizeof buffer);
      if (read.error) {
        error = std::move(read.error);
        return std::nullopt;
      }
      if (read.bytes == 0)
        break;
      bytes.append(buffer, read.bytes);
    }
  } catch (const std::bad_alloc&) {
    error = FileErrorFromErrno(ENOMEM, path.string(), false);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace skerrivel::cli
