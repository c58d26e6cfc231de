// The fuzz targets' property check: a broken property stops the run like a crash would.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace skerrivel::fuzz {

// libFuzzer saves the input that led here and reports it as a finding.
inline void Require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
  }
}

}  // namespace skerrivel::fuzz
