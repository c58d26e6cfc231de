// Removing this process's temporary files when SIGINT, SIGTERM or SIGHUP ends it.
#pragma once

namespace skerrivel {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every registered temporary file
// and then end the process by the same signal, as it would have ended without them. For programs
// that have no handlers of their own for these signals.
void RemoveTemporariesOnSignals();

// While one lives, SIGINT, SIGTERM and SIGHUP caught by those handlers wait: the process ends by
// the first of them once the last holder is gone. For a step that must not be cut short by them
// (a file's content being copied into it in place). SIGKILL cannot be held.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// Notes a temporary file to remove should one of those signals arrive; returns a ticket for
// Forget, -1 when too many are noted at once (the file is then simply not removed on a signal).
int NoteTemporary(const char* path);
// Forgets the file of a ticket (a -1 ticket is ignored); call after it was removed or renamed.
void ForgetTemporary(int ticket);

}  // namespace skerrivel
