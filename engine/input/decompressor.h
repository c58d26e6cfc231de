// Turning a compressed text back into its bytes, a piece at a time, whatever the format.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace skerrivel {

enum class Compression { kNone, kGzip, kZstd, kXz, kBzip2 };

// The most first bytes DetectCompression looks at.
constexpr std::size_t kCompressionSignatureBytes = 10;

// The format the text's first bytes announce (kNone for a plain text, or too few bytes). A zstd
// skippable frame announces zstd: pzstd starts every file with one.
Compression DetectCompression(std::string_view firstBytes);
// Whether firstBytes are too few to tell: a compressed format's signature may begin with them.
bool MayBeginCompressionSignature(std::string_view firstBytes);

class Decompressor {
 public:
  enum class Result {
    kProgress,     // moved on, or needs more input (when it moved neither pointer)
    kEnd,          // the input has ended exactly after a whole member and every byte is out
    kCorrupt,      // not valid in this format
    kCutShort,     // the input has ended in the middle of a member
    kOutOfMemory,  // the decoder could not have the memory the input asks for
  };

  virtual ~Decompressor() = default;
  // Decodes from [in, inEnd) into [out, outEnd) (never empty), moving in and out on past what it
  // consumed and produced. inputEnds: nothing follows inEnd.
  virtual Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                        bool inputEnds) = 0;
  // Whether all it consumed so far is whole members (none before the first call), so that a
  // decoder of its own could take what follows as well.
  virtual bool BetweenMembers() const { return false; }
};

// A decoder for format (not kNone); concatenated members (gzip), frames (zstd, skippable ones
// skipped) and streams (xz, bzip2) are read one after the other, as their own tools do; anything
// else after the last one is corrupt. Each hands out what it decoded before it found damage.
// Where the process may use several cores, gzip members, zstd frames and bzip2 blocks are decoded
// on them.
// Throws std::bad_alloc when its state cannot be had.
std::unique_ptr<Decompressor> MakeDecompressor(Compression format);

}  // namespace skerrivel
