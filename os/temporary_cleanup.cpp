// A fixed table of temporary file names that a signal handler may read: no allocation, no locks.
#include "os/temporary_cleanup.h"

#include <limits.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cstring>

#include "os/file_system.h"

namespace skerrivel {
namespace {

constexpr int kSlots = 64;
enum SlotState : int { kFree, kFilling, kNoted };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
std::array<Slot, kSlots> slots;
static_assert(std::atomic<int>::is_always_lock_free);
// Holders alive, and the first signal that came while one was.
std::atomic<int> holders{0};
std::atomic<int> heldSignal{0};

extern "C" void RemoveTemporariesAndDie(int signal) {
  if (holders.load(std::memory_order_acquire) > 0) {
    int none = 0;
    heldSignal.compare_exchange_strong(none, signal, std::memory_order_acq_rel);
    return;
  }
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kNoted)
      os::RemoveName(slot.path);
  }
  // Ends the process by the same signal once the handler returns (it is blocked until then).
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void RemoveTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The others wait while one removes the files.
    sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(signal, &action, nullptr);
}

EndingSignalsHeld::EndingSignalsHeld() {
  holders.fetch_add(1, std::memory_order_acq_rel);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (const int signal = heldSignal.exchange(0, std::memory_order_acq_rel); signal != 0)
      ::raise(signal);
  }
}

int NoteTemporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX)
    return -1;
  for (int ticket = 0; ticket < kSlots; ++ticket) {
    Slot& slot = slots[static_cast<std::size_t>(ticket)];
    int expected = kFree;
    if (slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      std::memcpy(slot.path, path, length + 1);
      slot.state.store(kNoted, std::memory_order_release);
      return ticket;
    }
  }
  return -1;
}

void ForgetTemporary(int ticket) {
  if (ticket >= 0 && ticket < kSlots)
    slots[static_cast<std::size_t>(ticket)].state.store(kFree, std::memory_order_release);
}

}  // namespace skerrivel
