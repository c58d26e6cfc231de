// One run of the batch command: rule from the settings file, pick-up, optional sort, CSV out.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace skerrivel::cli {

struct Streams {
  int in = 0;                  // read for FILE "-", or when no FILE is named
  int out = 1;                 // the report when there is no -o
  std::ostream* err;           // messages
  bool errIsTerminal = false;  // progress is shown only on a terminal (without escapes if dumb)
  bool inIsTerminal = false;   // with no FILE, a terminal on standard input is bad usage
  bool outIsTerminal = false;  // the report is shown in the terminal's encoding
};

// kExitBrokenPipe is the status a shell shows for a filter ended by SIGPIPE (128 + 13).
enum ExitCode : int { kExitOk = 0, kExitFileError = 1, kExitUsage = 2, kExitBrokenPipe = 141 };

// args excludes the program name.
int Run(const std::vector<std::string>& args, const Streams& streams);

}  // namespace skerrivel::cli
