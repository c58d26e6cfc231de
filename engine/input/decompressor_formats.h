// The decoder of each compressed format, each in a file of its own beside its library.
#pragma once

#include <memory>

#include "engine/input/decompressor.h"

namespace skerrivel {

std::unique_ptr<Decompressor> MakeGzipDecompressor();
std::unique_ptr<Decompressor> MakeZstdDecompressor();
std::unique_ptr<Decompressor> MakeXzDecompressor();
std::unique_ptr<Decompressor> MakeBzip2Decompressor();

}  // namespace skerrivel
