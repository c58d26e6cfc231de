// Reading the settings file's bytes once, from a file, a FIFO or a pipe.
#include "cli/cli_settings.h"

#include <cerrno>
#include <new>
#include <string>

#include "engine/byte_source.h"

namespace skerrivel::cli {

std::optional<std::string> ReadSettingsOnce(const std::filesystem::path& path, bool required,
                                            FileError& error) {
  const std::unique_ptr<ByteSource> source =
      OpenFileSource(path.string(), OpenFileOptions{.regularFilesOnly = false}, error);
  if (!source) {
    if (!required && error.errnoValue == ENOENT) {
      error = {};
      return std::string();
    }
    return std::nullopt;
  }
  std::string bytes;
  try {
    char buffer[65536];
    for (;;) {
      const std::int64_t n = source->Read(buffer, sizeof buffer, error);
      if (n < 0)
        return std::nullopt;
      if (n == 0)
        break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    error = FileErrorFromErrno(ENOMEM, path.string(), false);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace skerrivel::cli
