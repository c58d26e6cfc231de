// The one place where a system call that a signal interrupted (EINTR) is tried again.
#pragma once

#include <cerrno>

namespace skerrivel::os {

// Runs call until a signal no longer interrupts it; returns its result (negative on failure),
// with errno intact.
template <typename Call>
auto Retrying(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR)
      return result;
  }
}

// The same for a call that returns a pointer, null on failure.
template <typename Call>
auto RetryingPointer(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result != nullptr || errno != EINTR)
      return result;
  }
}

// Runs call as Retrying does; errno on failure, 0 on success.
template <typename Call>
int ErrorOfRetried(const Call& call) {
  return Retrying(call) < 0 ? errno : 0;
}

}  // namespace skerrivel::os
