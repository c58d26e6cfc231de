// The decoder of each compressed format, each in a file of its own beside its library, and where
// the members of those whose members decode on their own may start.
#pragma once

#include <memory>

#include "engine/input/decompressor.h"
#include "engine/input/piece_decompressor.h"

namespace skerrivel {

std::unique_ptr<Decompressor> MakeGzipDecompressor();
std::unique_ptr<Decompressor> MakeZstdDecompressor();
std::unique_ptr<Decompressor> MakeXzDecompressor();
std::unique_ptr<Decompressor> MakeBzip2Decompressor();
// bzip2 decoded block by block on threads threads (more than one).
std::unique_ptr<Decompressor> MakeBzip2BlockDecompressor(unsigned threads);

// Likely gzip member starts, from their headers.
std::unique_ptr<MemberStarts> MakeGzipMemberStarts();
// Every zstd frame's start, skippable frames' too, found by walking the frames' block headers.
std::unique_ptr<MemberStarts> MakeZstdFrameStarts();

}  // namespace skerrivel
