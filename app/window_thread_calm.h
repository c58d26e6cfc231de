// Keeping the window's thread out of the memory-map calls that wait behind a run's workers.
#pragma once

namespace skerrivel {

// Every thread's mmap, mprotect and brk waits for the process's memory-map lock, which a run's
// workers, faulting in fresh memory on every core, keep busy; there the window's thread can wait
// long enough to be seen while a large log opens on many cores. The threads Qt paints large areas
// with are one source of such calls of its own: they are started at start and kept, where otherwise
// the window's thread starts them while it paints, and each new thread maps its stack. Call once,
// after the QApplication exists.
void KeepTheWindowThreadOffTheMemoryMapLock();

}  // namespace skerrivel
