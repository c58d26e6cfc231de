// bzip2's blocks at the bit level: where they may start, each made a stream of its own, and the
// bits that put a decoder at any bit of a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skerrivel::internal {

// A block's magic (0x314159265359) or the stream end's (0x177245385090), at a bit offset of the
// input (bits counted from the first byte's highest).
struct Bzip2Magic {
  std::uint64_t bit = 0;
  bool streamEnd = false;
};

// Finds every place where either magic's 48 bits stand, at any bit, in bytes given in order.
// Damage or chance may put one inside a block's data: a start found is a candidate.
class Bzip2MagicFinder {
 public:
  void Look(std::string_view bytes, std::vector<Bzip2Magic>& found);

 private:
  std::uint64_t register_ = 0;  // the last eight bytes seen, the latest lowest
  std::uint64_t seen_ = 0;      // bytes seen
};

// count bits of bytes from bit (the highest of bytes[0] is bit 0).
std::uint64_t Bzip2Bits(std::string_view bytes, std::uint64_t bit, unsigned count);

// The stream "BZh" level, the block whose bits are [from, to) of bytes, the stream end and a
// combined CRC equal to the block's own (a stream of that one block, when the bits are one).
std::string Bzip2BlockAsStream(std::string_view bytes, std::uint64_t from, std::uint64_t to,
                               char level);

// What to put in front of a stream's bytes so that a decoder reads on from a bit inside one of
// them as it would have read on from there: the stream's header and a small block whose bits
// end where that bit lies in its byte, its text to be dropped; the byte holding the bit follows,
// its bits before it replaced by the last ones of these.
struct Bzip2Lead {
  std::string bytes;  // whole bytes, then (when the bit is not a byte's first) the byte it lies in
  std::size_t textBytes = 0;  // text the small block gives
};
// bits: where in its byte the bit lies (0 to 7); level: the stream's.
Bzip2Lead Bzip2LeadFor(unsigned bits, char level);

}  // namespace skerrivel::internal
