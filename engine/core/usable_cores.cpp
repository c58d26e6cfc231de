// The affinity mask counted once per call (a system call: asked once per run, not per record),
// and the address space left under a limit.
#include "engine/core/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "engine/core/address_space.h"

namespace skerrivel {

namespace {

unsigned AllowedCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0)
      return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned UsableCores() {
  return std::min(AllowedCores(), ThreadsWithinAddressSpace());
}

}  // namespace skerrivel
