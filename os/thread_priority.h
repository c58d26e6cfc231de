// Background threads that give way to the user-interface thread when the cores are busy.
#pragma once

namespace skerrivel {

// Lowers the calling thread's scheduling priority a few steps; threads it starts afterwards
// inherit it. Long work on a thread of its own then never keeps the window's thread, or the
// threads that paint for it, waiting for a core. Returns false where the system refused, which
// leaves the thread at the priority it had.
bool RunThisThreadInBackground();

}  // namespace skerrivel
