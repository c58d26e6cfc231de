// A limit on the process's address space (ulimit -v, as clusters and containers set it): what is
// left of it, and how many threads fit in it.
#pragma once

#include <cstdint>
#include <optional>

namespace skerrivel {

// Bytes of address space the process may still map; nullopt without a limit.
std::optional<std::uint64_t> AddressSpaceLeft();

// How many threads of a run the address space leaves room for, at least 1 (no bound without a
// limit). Each thread reserves its stack in full, and by default the C library gives each thread
// that allocates an arena of its own of 64 MiB: under a limit this also caps those arenas, so that
// a run that fits on two cores fits on many.
unsigned ThreadsWithinAddressSpace();

}  // namespace skerrivel
