// A record's grouped values as MbcsCompare sees them (without a line end's CR where the key keeps
// one), built, hashed and compared eight bytes at a time: the group index looks one up for every
// record it counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/rule/line_end_cr.h"
#include "engine/rule/value_set.h"
#include "engine/text/code_page.h"
#include "engine/text/mbcs_compare.h"

namespace skerrivel {

// The compared part (ComparedLength, less a line end's CR in the cells of lineEndCrCells) of each
// grouped value, zero-padded to whole 16-byte blocks (one for an empty value), with the lengths
// kept apart in shape. Two records compare equal on every grouped value exactly when their keys
// are equal, since a compared part's characters spell their bytes back one way only.
struct GroupKey {
  static constexpr std::size_t kBlocksPerValue = (kValueMax + kBlockBytes - 1) / kBlockBytes;
  static constexpr unsigned kLengthBits = 7;
  std::array<std::uint64_t, 2 * kKeyCount * kBlocksPerValue> words;
  std::size_t wordCount = 0;  // words in use
  std::uint64_t shape = 0;    // compared length of the c-th grouped value in bits 7c to 7c + 6
  std::uint64_t hash = 0;     // of the words and the shape
  LineEndCrBits lineEndCrCells = 0;  // as made: a row holds the key when compared the same way
};

namespace internal {

static_assert(kValueMax < (1u << GroupKey::kLengthBits) && kKeyCount * GroupKey::kLengthBits <= 64);
// Blocks are read whole from a value's field, and a stored row is read a block past its end: both
// within what storage_layout.h promises.
static_assert(GroupKey::kBlocksPerValue * kBlockBytes == kValueReadableBytes);

inline std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Masks of the first n bytes (0..16) of a 16-byte block read as two words.
struct BlockMask {
  std::uint64_t low;
  std::uint64_t high;
};
inline constexpr std::array<BlockMask, 17> kFirstBytes = [] {
  std::array<BlockMask, 17> masks{};
  for (std::size_t n = 0; n <= 16; ++n) {
    for (std::size_t i = 0; i < n; ++i)
      (i < 8 ? masks[n].low : masks[n].high) |= std::uint64_t{0xFF} << (8 * (i % 8));
  }
  return masks;
}();
inline const BlockMask& FirstBytes(std::size_t n) {
  return kFirstBytes[n < 16 ? n : 16];
}

// The top bit of each byte of 0x80 or more and of each zero byte. A zero byte may also mark the
// bytes after it, which does not matter: anything after a zero byte is not compared.
inline std::uint64_t UnusualBytes(std::uint64_t word) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
  return (word | ((word - kLowBits) & ~word)) & kHighBits;
}

// How much of a value MbcsCompare reads: plain ASCII without zero bytes, the common case, whole.
inline std::size_t ComparedSize(const char* value, std::size_t length, const CodePage& codePage) {
  std::uint64_t unusual = 0;
  for (std::size_t b = 0; b < length; b += 16) {
    const BlockMask& mask = FirstBytes(length - b);
    unusual |= (UnusualBytes(Word(value + b)) & mask.low) |
               (UnusualBytes(Word(value + b + 8)) & mask.high);
  }
  return unusual == 0 ? length : ComparedLength({value, length}, codePage);
}

// ComparedSize of a compared part that ends in a line end's CR, which is left out: the bytes that
// WithoutLineEndCr keeps. Out of line, so that the per-record code around it stays small enough
// to be inlined where it was: most values end in no CR.
[[gnu::noinline]] inline std::size_t WithoutLineEndCrSize(const char* value, std::size_t compared,
                                                          const CodePage& codePage) {
  if (compared == 0 || value[compared - 1] != '\r')
    return compared;
  return ComparedSize(value, compared - 1, codePage);
}

// How much of a cell is compared: ComparedSize, and without a line end's CR for a key that keeps
// them. Out of line: a stored row's check asks it only of a cell longer than the key's part or
// ending in a CR.
[[gnu::noinline]] inline std::size_t ComparedCellSize(const char* value, std::size_t length,
                                                      bool withoutLineEndCr,
                                                      const CodePage& codePage) {
  const std::size_t compared = ComparedSize(value, length, codePage);
  return withoutLineEndCr ? WithoutLineEndCrSize(value, compared, codePage) : compared;
}

// One 64x64-bit multiply per 16 bytes, folded: cheap enough to run for every record.
inline std::uint64_t MixBlock(std::uint64_t hash, std::uint64_t low, std::uint64_t high) {
  __extension__ using Wide = unsigned __int128;
  const Wide product =
      Wide{low ^ hash ^ 0xA0761D6478BD642Full} * Wide{high ^ 0xE7037ED1A0B428DBull};
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace internal

// The key of `count` values, the c-th of which valueOf(c) gives as its first byte and length;
// each may be read in whole 16-byte blocks up to its length rounded up. The values of the cells
// in lineEndCrCells are taken without a line end's CR.
template <typename ValueOf>
[[gnu::always_inline]] inline void MakeGroupKeyOf(std::size_t count, const ValueOf& valueOf,
                                                  LineEndCrBits lineEndCrCells,
                                                  const CodePage& codePage, GroupKey& key) {
  using namespace internal;
  std::uint64_t shape = 0;
  std::uint64_t hash = 0;
  std::uint64_t* words = key.words.data();
  for (std::size_t c = 0; c < count; ++c) {
    auto [value, length] = valueOf(c);
    if (length <= 16) {
      // The common short value: checked and copied as one block.
      std::uint64_t low = Word(value);
      std::uint64_t high = Word(value + 8);
      const BlockMask* mask = &kFirstBytes[length];
      if (((UnusualBytes(low) & mask->low) | (UnusualBytes(high) & mask->high)) != 0) {
        length = ComparedLength({value, length}, codePage);
        mask = &kFirstBytes[length];
      }
      if (HasBit(lineEndCrCells, c) && length > 0 && value[length - 1] == '\r') {
        length = WithoutLineEndCrSize(value, length, codePage);
        mask = &kFirstBytes[length];
      }
      low &= mask->low;
      high &= mask->high;
      *words++ = low;
      *words++ = high;
      hash = MixBlock(hash, low, high);
    } else {
      length = ComparedSize(value, length, codePage);
      if (HasBit(lineEndCrCells, c) && length > 0 && value[length - 1] == '\r')
        length = WithoutLineEndCrSize(value, length, codePage);
      std::size_t b = 0;
      do {
        const BlockMask& mask = FirstBytes(length - b);
        const std::uint64_t low = Word(value + b) & mask.low;
        const std::uint64_t high = Word(value + b + 8) & mask.high;
        *words++ = low;
        *words++ = high;
        hash = MixBlock(hash, low, high);
        b += 16;
      } while (b < length);
    }
    shape |= std::uint64_t{length} << (GroupKey::kLengthBits * c);
  }
  key.wordCount = static_cast<std::size_t>(words - key.words.data());
  key.shape = shape;
  key.lineEndCrCells = lineEndCrCells;
  // Keys of the same blocks but other lengths ("", "ab" and "ab", "") still hash apart.
  key.hash = hash ^ (shape * 0x9E3779B97F4A7C15ull);
}

// The key of the values of the given keys, hashed; lineEndCrCells counts by position in keys.
inline void MakeGroupKey(const ValueSet& values, const std::vector<KeyIndex>& keys,
                         LineEndCrBits lineEndCrCells, const CodePage& codePage, GroupKey& key) {
  MakeGroupKeyOf(
      keys.size(),
      [&](std::size_t c) {
        const auto k = static_cast<std::size_t>(keys[c].value());
        return std::pair<const char*, std::size_t>(values.bytes[k].data(), values.length[k]);
      },
      lineEndCrCells, codePage, key);
}

// The key of a stored row of cells (a length byte, then the value's bytes), the same as that of
// the values it was stored from. Reads up to kReadablePastRow bytes past the row's end.
inline void MakeGroupKeyOfRow(const char* row, std::size_t cells, LineEndCrBits lineEndCrCells,
                              const CodePage& codePage, GroupKey& key) {
  MakeGroupKeyOf(
      cells,
      [&](std::size_t) {
        const auto length = static_cast<unsigned char>(*row);
        const char* value = row + 1;
        row = value + length;
        return std::pair<const char*, std::size_t>(value, length);
      },
      lineEndCrCells, codePage, key);
}

// Whether a stored row of cells (a length byte, then the value's bytes) compares equal to the key:
// each cell's compared part, taken as the key's were, is the key's. Reads up to kReadablePastRow
// bytes past the row's end.
inline bool RowHoldsKey(const char* row, const GroupKey& key, std::size_t cells,
                        const CodePage& codePage) {
  using namespace internal;
  std::uint64_t difference = 0;
  const std::uint64_t* words = key.words.data();
  for (std::size_t c = 0; c < cells; ++c) {
    const std::size_t length =
        (key.shape >> (GroupKey::kLengthBits * c)) & ((1u << GroupKey::kLengthBits) - 1);
    const auto stored = static_cast<unsigned char>(*row);
    const char* value = row + 1;
    // A stored value holds no zero byte, so it is longer than its compared part only when it ends
    // in a cut-off character or a line end's CR. The key's part may itself end in a CR (of a
    // value that ended in two), which the stored value of its length would leave out.
    const bool withoutCr = HasBit(key.lineEndCrCells, c);
    if ((stored != length || (withoutCr && stored > 0 && value[stored - 1] == '\r')) &&
        (stored < length || ComparedCellSize(value, stored, withoutCr, codePage) != length))
      return false;
    if (length <= 16) {
      const BlockMask& mask = kFirstBytes[length];
      difference |=
          ((Word(value) ^ words[0]) & mask.low) | ((Word(value + 8) ^ words[1]) & mask.high);
      words += 2;
    } else {
      for (std::size_t b = 0; b < length; b += 16) {
        const BlockMask& mask = FirstBytes(length - b);
        difference |= ((Word(value + b) ^ words[0]) & mask.low) |
                      ((Word(value + b + 8) ^ words[1]) & mask.high);
        words += 2;
      }
    }
    row = value + stored;
  }
  return difference == 0;
}

}  // namespace skerrivel
