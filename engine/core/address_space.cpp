// The limit read with getrlimit, the address space in use from /proc/self/statm.
#include "engine/core/address_space.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace skerrivel {
namespace {

// What the C library reserves for each arena beyond the main one (its heaps' largest size).
constexpr std::uint64_t kArenaBytes = std::uint64_t{64} << 20;
// A scanning thread's own memory beside its stack: its read buffer and the first steps of its
// part's table.
constexpr std::uint64_t kThreadWorkBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kDefaultStackBytes = std::uint64_t{8} << 20;

std::optional<std::uint64_t> AddressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr)
    return std::nullopt;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  if (!read)
    return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What a new thread's stack takes: glibc sizes it by the stack limit.
std::uint64_t StackBytes() {
  rlimit stack{};
  if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY ||
      stack.rlim_cur == 0)
    return kDefaultStackBytes;
  return static_cast<std::uint64_t>(stack.rlim_cur);
}

}  // namespace

std::optional<std::uint64_t> AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  const auto most = static_cast<std::uint64_t>(limit.rlim_cur);
  // Unknown use counts as none: the limit then decides alone.
  const std::uint64_t used = AddressSpaceInUse().value_or(0);
  return most > used ? most - used : 0;
}

unsigned ThreadsWithinAddressSpace() {
  const std::optional<std::uint64_t> left = AddressSpaceLeft();
  if (!left)
    return UINT_MAX;
  // Arenas take at most a quarter of what is left; threads beyond them share the arenas there
  // are, as they would the main one.
  const std::uint64_t arenas = std::clamp<std::uint64_t>(*left / 4 / kArenaBytes, 1, 64);
  ::mallopt(M_ARENA_MAX, static_cast<int>(arenas));
  // Threads take at most half of it, so that the other half is left for the rows.
  const std::uint64_t threads = *left / 2 / (StackBytes() + kThreadWorkBytes);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, UINT_MAX));
}

}  // namespace skerrivel
