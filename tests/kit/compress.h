// Compressing a text in memory with each format's own library, for tests, fuzzers and benchmarks
// of compressed input.
#pragma once

#include <string>
#include <string_view>

#include "engine/input/decompressor.h"

namespace skerrivel::testing {

// text as one gzip member, zstd frame (with its checksum), xz stream or bzip2 stream.
std::string Compressed(Compression format, std::string_view text);
// text as one xz stream of blocks of blockBytes each (as xz -T writes them), at preset 1.
std::string XzInBlocks(std::string_view text, std::size_t blockBytes);

}  // namespace skerrivel::testing
