// The settings file of a run, read once: a pipe (--ini <(...)) can be read only once, and one run
// should see one version of the file.
#pragma once

#include <filesystem>
#include <string>

#include "cli/cli_refusal.h"
#include "os/file_error.h"

namespace skerrivel::cli {

// The bytes of path, read whole, waiting for the writer of a FIFO, or why they could not be read.
// A missing file gives empty settings unless it was named on the command line (required).
ValueOrReason<std::string, FileError> ReadSettingsOnce(const std::filesystem::path& path,
                                                       bool required);

// The bytes from the descriptor to its end (--ini -, standard input); name is how a failure
// names it.
ValueOrReason<std::string, FileError> ReadSettingsFrom(int fd, const std::string& name);

}  // namespace skerrivel::cli
