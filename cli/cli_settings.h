// The settings file of a run, read once: a pipe (--ini <(...)) can be read only once, and one run
// should see one version of the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "os/file_error.h"

namespace skerrivel::cli {

// The bytes of path, read whole, waiting for the writer of a FIFO. A missing file gives empty
// settings unless it was named on the command line (required); any other failure is an error.
std::optional<std::string> ReadSettingsOnce(const std::filesystem::path& path, bool required,
                                            FileError& error);

}  // namespace skerrivel::cli
