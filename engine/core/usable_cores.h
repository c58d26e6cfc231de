// How many cores the process may run on: the threads of a run are sized by it.
#pragma once

namespace skerrivel {

// The cores this process is allowed to run on (its affinity mask: taskset, cgroup cpusets), at
// least 1; the machine's count where the mask cannot be read. A run that starts a thread per
// core of the machine while allowed only a few of them cuts the text into parts for threads
// that wait for a core, and each part grouped apart costs work that one scan would not. Under a
// limit on address space, no more than fit in it (ThreadsWithinAddressSpace).
unsigned UsableCores();

}  // namespace skerrivel
