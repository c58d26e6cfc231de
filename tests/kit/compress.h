// Compressing a text in memory with each format's own library, for tests, fuzzers and benchmarks
// of compressed input.
#pragma once

#include <string>
#include <string_view>

#include "engine/input/decompressor.h"

namespace skerrivel::testing {

// text as one gzip member, zstd frame (with its checksum), xz stream or bzip2 stream.
std::string Compressed(Compression format, std::string_view text);

}  // namespace skerrivel::testing
