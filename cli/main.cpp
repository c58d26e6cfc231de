// skerrivel-cli: picks values out of a text file without a window and writes the CSV report.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <iostream>

#include "cli/cli_run.h"
#include "os/temporary_cleanup.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A report interrupted by Ctrl+C or a kill leaves no hidden temporary file behind.
  skerrivel::RemoveTemporariesOnSignals();
  // The system's reasons (strerror) in the user's language where the system has them.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  // A reader that stops early (head, less) ends the run quietly, as it does any filter, even
  // when the shell that started us ignores SIGPIPE.
  std::signal(SIGPIPE, SIG_DFL);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return skerrivel::cli::Run(
      args, {0, 1, &std::cerr, ::isatty(2) == 1, ::isatty(0) == 1, ::isatty(1) == 1});
}
