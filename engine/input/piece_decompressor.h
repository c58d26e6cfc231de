// A compressed text made of members that decode on their own (gzip members, zstd frames), decoded
// a few members at a time on several threads and handed out in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/input/decompressor.h"

namespace skerrivel {

// Where in the compressed bytes a member may start.
class MemberStarts {
 public:
  virtual ~MemberStarts() = default;
  // bytes are the input's next bytes, from offset on (the calls see the whole input in order);
  // appends to starts, in order, the offsets among them where a member may start. A start found
  // here need not be one: the piece that begins there is decoded and used only when it proves
  // whole. A start missed costs speed only.
  virtual void Look(std::string_view bytes, std::uint64_t offset,
                    std::vector<std::uint64_t>& starts) = 0;
};

// How the compressed bytes are cut into pieces.
struct PieceSizes {
  // A piece is cut at the first member start this many bytes after its own: a few milliseconds
  // of decoding, so that the reader waits little for the first and the hand-over costs little.
  // A smaller piece (the last, or all of a small file) is decoded by the reader.
  std::size_t bytes = std::size_t{1} << 20;
  // A member larger than this is no piece: the reader decodes it itself, as it comes.
  std::size_t bytesMost = std::size_t{8} << 20;
  // Nor one whose text is larger (a zip bomb, a member of runs).
  std::size_t textMost = std::size_t{64} << 20;
};

// A decoder that decodes the members found by starts in pieces on up to threads threads (more
// than one), each piece with a decoder of makeOne's, and what lies between them, or what does
// not prove whole, with one such decoder of its own: it gives the same text and the same damage
// as that decoder does alone.
std::unique_ptr<Decompressor> MakePieceDecompressor(std::unique_ptr<Decompressor> (*makeOne)(),
                                                    std::unique_ptr<MemberStarts> starts,
                                                    unsigned threads, PieceSizes sizes = {});

}  // namespace skerrivel
