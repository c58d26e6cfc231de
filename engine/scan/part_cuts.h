// Where a text of known size is cut into parts for the threads that scan it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skerrivel {

struct PartSizes {
  // Below this a text stays whole: more parts save too little to be worth their threads,
  // buffers and tables.
  std::uint64_t partedMinimum = std::uint64_t{64} << 20;
  // No part is cut smaller, unless the parts would then be too many.
  std::uint64_t smallestPart = std::uint64_t{4} << 20;
  // At most this many parts per thread (and never fewer than 48 allowed in all): each part has a
  // table of its own to be merged at the end.
  std::size_t mostPartsPerThread = 4;
  // Cuts fall on multiples of this: a part read from a page boundary into a buffer on one is
  // copied in by the kernel at its fastest.
  std::uint64_t alignment = 4096;
  // A text decoded as it is read is cut as the decoder gets there, each part a share of the text
  // before it (PartBoard::Growth) between these: the least small enough that every thread soon
  // has a part, the most small enough that the text the decoder may get ahead (a few parts) stays
  // within bounds; both large enough that the parts' tables are few.
  std::uint64_t decodedLeast = std::uint64_t{8} << 20;
  std::uint64_t decodedMost = std::uint64_t{64} << 20;
};

// The offsets at which a text of total bytes is cut for threads threads, ascending; none when it
// is to be scanned in one pass. Each part is a share of what is left (a threads-th), so that parts
// shrink towards the end, and the smallest part is grown until the parts are few enough:
// the threads, taking the next part whenever one is done, run out of work at nearly the same time
// however many they are, even when the machine slows one of them down.
std::vector<std::uint64_t> PartCuts(std::uint64_t total, unsigned threads,
                                    const PartSizes& sizes = {});

}  // namespace skerrivel
