// Compressing a text in memory with each format's own library, for tests, fuzzers and benchmarks
// of compressed input.
#pragma once

#include <string>
#include <string_view>

#include "engine/input/decompressor.h"

namespace skerrivel::testing {

// Each format with its name, for tests that go through them all.
struct NamedCompression {
  const char* name;
  Compression compression;
};
inline constexpr NamedCompression kCompressions[] = {{"gzip", Compression::kGzip},
                                                     {"zstd", Compression::kZstd},
                                                     {"xz", Compression::kXz},
                                                     {"bzip2", Compression::kBzip2}};

// text as one gzip member, zstd frame (with its checksum), xz stream or bzip2 stream.
std::string Compressed(Compression format, std::string_view text);
// text as one xz stream of blocks of blockBytes each (as xz -T writes them), at preset 1.
std::string XzInBlocks(std::string_view text, std::size_t blockBytes);

// The optional fields of a gzip member's header, as gzip and other tools may write them.
struct GzipHeaderFields {
  std::string name = {};     // FNAME, written when not empty (no zero byte inside)
  std::string comment = {};  // FCOMMENT, written when not empty (no zero byte inside)
  std::string extra = {};    // FEXTRA, written when not empty (at most 65,535 bytes)
  bool headerCrc = false;    // FHCRC: the low half of the header's CRC-32 after the fields
};
// text as one gzip member whose header holds fields.
std::string GzipWithHeader(std::string_view text, const GzipHeaderFields& fields);

// text as one zstd frame whose header asks for a window of 2^windowLog bytes (windowLog 20 to 31)
// and says nothing of the text's size, as zstd --long=<windowLog> writes what it reads from a
// pipe. The blocks need a window of 1 MiB; a larger one in the header is still a valid frame,
// and the decoder must hold that much all the same.
std::string ZstdWithWindow(std::string_view text, int windowLog);
// A zstd skippable frame holding content, with magic number variant (0..15); pzstd puts one in
// front of each frame, holding that frame's size.
std::string ZstdSkippableFrame(std::string_view content, unsigned variant = 0);
// The frame as pzstd writes it: a skippable frame holding the size of the zstd frame after it.
std::string AsPzstdWrites(std::string_view zstdFrame);

}  // namespace skerrivel::testing
