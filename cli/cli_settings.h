// The settings file of a run, read once: a pipe (--ini <(...)) can be read only once, and one run
// should see one version of the file.
#pragma once

#include <filesystem>
#include <string>

#include "cli/cli_refusal.h"
#include "os/file_error.h"

namespace skerrivel::cli {

// The bytes of path, read whole, or why they could not be read. Named on the command line
// (required), path may be a FIFO or a pipe, whose writer is waited for; a missing file is a
// failure. The default settings file must be a regular file (a FIFO left there would make every
// run wait); missing, it gives empty settings. Either is refused past kMaxProfileBytes, so that a
// device or a log in its place is not read into memory.
ValueOrReason<std::string, FileError> ReadSettingsOnce(const std::filesystem::path& path,
                                                       bool required);

// The bytes from the descriptor to its end (--ini -, standard input), refused past
// kMaxProfileBytes; name is how a failure names it.
ValueOrReason<std::string, FileError> ReadSettingsFrom(int fd, const std::string& name);

}  // namespace skerrivel::cli
