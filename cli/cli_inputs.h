// The FILEs a run reads: the operands in the order given, each folder standing for its files as
// the window's folder open lists them, then the names that --files-from lists.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_refusal.h"
#include "os/file_error.h"

namespace skerrivel::cli {

// The paths to read, "-" for standard input; or why the list of names could not be read. in is
// read for --files-from -.
ValueOrReason<std::vector<std::string>, FileError> ListRunInputs(const Request& request, int in,
                                                                 const Messages& m);

}  // namespace skerrivel::cli
