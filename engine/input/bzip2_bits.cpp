// Bits read and written highest first, as bzip2 writes them.
#include "engine/input/bzip2_bits.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace skerrivel::internal {
namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << 48) - 1;

// For each byte, the bits (0 to 7) at which a magic starting two bytes before it would give
// that byte: only those are looked at in full.
constexpr std::array<unsigned char, 256> MakeProbeTable() {
  std::array<unsigned char, 256> table{};
  for (const std::uint64_t magic : {kBlockMagic, kEndMagic}) {
    for (unsigned shift = 0; shift < 8; ++shift)
      table[(magic >> (24 + shift)) & 0xFF] |= static_cast<unsigned char>(1u << shift);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kProbe = MakeProbeTable();

class BitWriter {
 public:
  void Put(std::uint64_t value, unsigned bits) {
    for (unsigned left = bits; left > 0;) {
      const unsigned take = std::min(left, 8u);
      left -= take;
      bits_ = bits_ << take | static_cast<unsigned>((value >> left) & ((1u << take) - 1));
      count_ += take;
      if (count_ >= 8) {
        count_ -= 8;
        out_.push_back(static_cast<char>(bits_ >> count_));
        bits_ &= (1u << count_) - 1;
      }
    }
  }
  // Bits [from, to) of bytes; the writer at a byte's start.
  void PutBits(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
    const unsigned shift = static_cast<unsigned>(from % 8);
    std::size_t at = static_cast<std::size_t>(from / 8);
    const std::uint64_t whole = (to - from) / 8;
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    out_.reserve(out_.size() + whole + 16);
    for (std::uint64_t i = 0; i < whole; ++i, ++at) {
      const unsigned value =
          shift == 0 ? byte(at) : (byte(at) << shift | byte(at + 1) >> (8 - shift));
      out_.push_back(static_cast<char>(value & 0xFF));
    }
    const auto rest = static_cast<unsigned>((to - from) % 8);
    if (rest > 0)
      Put(Bzip2Bits(bytes, from + whole * 8, rest), rest);
  }
  // The last byte filled with zero bits.
  std::string Finish() {
    if (count_ > 0)
      out_.push_back(static_cast<char>(bits_ << (8 - count_)));
    count_ = 0;
    return std::move(out_);
  }
  unsigned Pending() const { return count_; }

 private:
  std::string out_;
  unsigned bits_ = 0;
  unsigned count_ = 0;
};

// A block of a few bytes of text whose bits end at each bit of a byte.
struct SmallBlock {
  std::string stream;        // its own stream, as libbz2 wrote it
  std::uint64_t endBit = 0;  // where its stream end's magic starts
  std::size_t textBytes = 0;
};

std::array<SmallBlock, 8> MakeSmallBlocks() {
  std::array<SmallBlock, 8> blocks;
  std::array<bool, 8> found{};
  std::size_t foundCount = 0;
  for (std::size_t length = 1; foundCount < 8 && length < 4000; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += static_cast<char>('a' + (i * 7 + length) % 26);
    std::string stream(text.size() + 600, '\0');
    unsigned size = static_cast<unsigned>(stream.size());
    if (BZ2_bzBuffToBuffCompress(stream.data(), &size, text.data(),
                                 static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK)
      continue;
    stream.resize(size);
    // The stream end's magic: the last one, with the CRC and under a byte of padding after it.
    Bzip2MagicFinder finder;
    std::vector<Bzip2Magic> magics;
    finder.Look(stream, magics);
    if (magics.empty() || !magics.back().streamEnd ||
        (magics.back().bit + 80 + 7) / 8 != stream.size())
      continue;
    const auto bits = static_cast<unsigned>(magics.back().bit % 8);
    if (found[bits])
      continue;
    found[bits] = true;
    ++foundCount;
    blocks[bits] = {stream, magics.back().bit, text.size()};
  }
  if (foundCount < 8)
    throw std::logic_error("no small bzip2 block for every bit");
  return blocks;
}

}  // namespace

void Bzip2MagicFinder::Look(std::string_view bytes, std::vector<Bzip2Magic>& found) {
  for (const char c : bytes) {
    register_ = register_ << 8 | static_cast<unsigned char>(c);
    ++seen_;
    if (seen_ < 7)
      continue;
    // Bytes seen_ - 7 to seen_ - 1 are in the register; a magic starting in the first of them.
    unsigned shifts = kProbe[(register_ >> 32) & 0xFF];
    while (shifts != 0) {
      const unsigned shift = static_cast<unsigned>(__builtin_ctz(shifts));
      shifts &= shifts - 1;
      const std::uint64_t candidate = (register_ >> (8 - shift)) & kMagicMask;
      if (candidate == kBlockMagic || candidate == kEndMagic)
        found.push_back({(seen_ - 7) * 8 + shift, candidate == kEndMagic});
    }
  }
}

std::uint64_t Bzip2Bits(std::string_view bytes, std::uint64_t bit, unsigned count) {
  std::uint64_t value = 0;
  for (unsigned left = count; left > 0;) {
    const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(bit / 8)]);
    const unsigned available = 8 - static_cast<unsigned>(bit % 8);
    const unsigned take = std::min(available, left);
    value = value << take | ((byte >> (available - take)) & ((1u << take) - 1));
    bit += take;
    left -= take;
  }
  return value;
}

std::string Bzip2BlockAsStream(std::string_view bytes, std::uint64_t from, std::uint64_t to,
                               char level) {
  BitWriter writer;
  writer.Put('B', 8);
  writer.Put('Z', 8);
  writer.Put('h', 8);
  writer.Put(static_cast<unsigned char>(level), 8);
  writer.PutBits(bytes, from, to);
  writer.Put(kEndMagic, 48);
  writer.Put(Bzip2Bits(bytes, from + 48, 32), 32);
  return writer.Finish();
}

Bzip2Lead Bzip2LeadFor(unsigned bits, char level) {
  static const std::array<SmallBlock, 8> kSmallBlocks = MakeSmallBlocks();
  const SmallBlock& block = kSmallBlocks[bits];
  BitWriter writer;
  writer.Put('B', 8);
  writer.Put('Z', 8);
  writer.Put('h', 8);
  writer.Put(static_cast<unsigned char>(level), 8);
  writer.PutBits(block.stream, 32, block.endBit);
  return {writer.Finish(), block.textBytes};
}

}  // namespace skerrivel::internal
