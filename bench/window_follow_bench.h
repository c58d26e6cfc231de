// skerrivel-window-bench --follow: the real window following a log that a writer thread appends to.
#pragma once

namespace skerrivel::bench {

// Runs the benchmark with the program's arguments (argv[1] is "--follow"); the process status.
int RunWindowFollowBench(int argc, char** argv);

}  // namespace skerrivel::bench
