// How far word-at-a-time code may reach past the bytes it means, in one place: what value fields
// and stored rows promise, so that 16-byte block reads and writes stay inside memory we own.
#pragma once

#include <cstddef>

namespace skerrivel {

// The unit of the block code: two 64-bit words, or one SSE2 register.
inline constexpr std::size_t kBlockBytes = 16;

inline constexpr std::size_t kValueMax = 99;  // bytes of a value (100-byte field)

// The three promises. Everything else reads and writes exactly the bytes it means.
//
// 1. Reading past a value. A value in its field (ValueSet::bytes[k], kValueMax bytes) may be read
//    in whole blocks from the field's start, up to kValueReadableBytes from there: the last block
//    runs up to 13 bytes past the field, into the next key's field or, for the last key, into the
//    lengths stored after the fields. What lies past the value's length is noise that readers
//    mask off. ValueSet static_asserts its layout against this.
// 2. Writing past a value. The scanner may copy a short value as one whole block, landing up to
//    kBlockBytes - 1 bytes of noise past the value's length, but only while the block still ends
//    inside the field (length + kBlockBytes <= kValueMax): never into another field.
// 3. Reading past a row. A stored row (a length byte and the bytes of each cell, see RowArena) may
//    be read up to kReadablePastRow bytes past its last cell, so that rows are compared a block at
//    a time without a check at their end: the arena keeps that much committed after its last row.
inline constexpr std::size_t kValueReadableBytes =
    (kValueMax + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
inline constexpr std::size_t kReadablePastRow = kBlockBytes;

}  // namespace skerrivel
