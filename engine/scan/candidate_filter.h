// Where a begin string may start: each begin string's first byte and its two rarest bytes, at
// their distances, compared 16 or 32 positions a step. A first byte alone stopped the scan at
// nearly every space when a begin string started with one; with one rarer byte beside it, still
// at words that share it (" for" for " from ", " euid=" for " user="), each stop a branch the
// processor guessed wrong. Internal to the record scanner.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace skerrivel {
namespace internal {

// How rare a byte is in text (higher: rarer), roughly: spaces, then lower-case letters in the
// order of their frequency in English and in logs, digits, upper case, then everything else
// (punctuation, control and multibyte bytes).
constexpr int Rarity(unsigned char byte) {
  constexpr const char* kCommonFirst = " etaoinsrhldcumfpgwybvkxjqz0123456789";
  for (int i = 0; kCommonFirst[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(kCommonFirst[i]) == byte)
      return i;
  }
  if (byte >= 'A' && byte <= 'Z')
    return 40;
  return 50;
}

// The byte of pattern (not its first, nor the one at offset other) to test beside the first: the
// rarest, the later of equals; 0 when there is none.
inline std::size_t RarestOffset(const std::string& pattern, std::size_t other = 0) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (i != other && (best == 0 || Rarity(static_cast<unsigned char>(pattern[i])) >=
                                        Rarity(static_cast<unsigned char>(pattern[best]))))
      best = i;
  }
  return best;
}

}  // namespace internal

// Which filter new scanners use; tests run the same texts through both.
enum class FilterWidth {
  kWidest,  // 32 bytes a step in AVX2 where the processor has it
  kSse2,    // the same steps in SSE2, as every x86-64 processor has it
};
inline std::atomic<FilterWidth> filterWidthForNewScanners{FilterWidth::kWidest};

inline bool Avx2Available() {
#if defined(__x86_64__)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

// The candidates of up to five begin strings, tested Width (16 or 32) positions a step. Written
// as generic vectors: the 32-byte steps are AVX2 in a function built for it.
class CandidateFilter {
 public:
  static constexpr std::size_t kMostPatterns = 5;
  static constexpr std::size_t kWidest = 32;

  // patterns: the non-empty begin strings, at most kMostPatterns.
  explicit CandidateFilter(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
      if (count_ == kMostPatterns)
        break;
      const std::size_t offset = internal::RarestOffset(pattern);
      // A pattern of one or two bytes has no third: its second is tested twice.
      const std::size_t other = internal::RarestOffset(pattern, offset);
      const std::size_t thirdOffset = other == 0 ? offset : other;
      const TestedBytes bytes{static_cast<char>(pattern.front()),
                              static_cast<char>(pattern[offset]), offset,
                              static_cast<char>(pattern[thirdOffset]), thirdOffset};
      // Equal bytes at equal offsets need testing once.
      if (std::find(tested_.begin(), tested_.begin() + count_, bytes) != tested_.begin() + count_)
        continue;
      tested_[count_++] = bytes;
      farthest_ = std::max({farthest_, offset, thirdOffset});
    }
    // Unused entries repeat the first, so that every step tests all five without a loop.
    for (std::size_t i = count_; i < kMostPatterns && count_ > 0; ++i)
      tested_[i] = tested_[0];
    for (std::size_t i = 0; i < kMostPatterns; ++i) {
      first_.Set(i, tested_[i].first);
      second_.Set(i, tested_[i].second);
      third_.Set(i, tested_[i].third);
      offsets_[i] = tested_[i].offset;
      thirdOffsets_[i] = tested_[i].thirdOffset;
    }
    // Where every begin string starts with a byte of its own, and none with a space, the first
    // bytes alone stop about as seldom, in half the work a step.
    firstBytesAlone_ = true;
    for (std::size_t i = 0; i < count_; ++i) {
      const bool shared = std::any_of(
          tested_.begin(), tested_.begin() + count_,
          [&](const TestedBytes& p) { return &p != &tested_[i] && p.first == tested_[i].first; });
      if (shared || tested_[i].first == ' ')
        firstBytesAlone_ = false;
    }
  }

  // Whether a step tests the first bytes alone (else each pattern's three).
  bool FirstBytesAlone() const { return firstBytesAlone_; }

  // The first position in [pos, limit) that may start one of the patterns, or a position
  // (at most limit) from which the caller tests byte by byte: the filter reads only whole steps
  // that lie within available.
  template <std::size_t Width>
  [[gnu::always_inline]] std::size_t Skip(const char* data, std::size_t pos, std::size_t limit,
                                          std::size_t available) const {
    static_assert(Width == 16 || Width == kWidest);
    using Block = std::conditional_t<Width == 16, Block16, Block32>;
    if (firstBytesAlone_)
      return SkipToFirstBytes<Width>(data, pos, limit, available);
    const std::size_t reach = farthest_ + Width;
    while (pos < limit && pos + reach <= available) {
      const char* const step = data + pos;
      Block at;
      std::memcpy(&at, step, Width);  // how a vector is loaded from anywhere
      Block hits{};
      // Five tests without a loop: unused entries repeat the first. The tested bytes are read
      // where they are kept, as operands: set up in registers for each call, they cost more than
      // the steps of a short skip.
#pragma GCC unroll 5
      for (std::size_t i = 0; i < kMostPatterns; ++i) {
        Block there;
        Block thirdThere;
        std::memcpy(&there, step + offsets_[i], Width);
        std::memcpy(&thirdThere, step + thirdOffsets_[i], Width);
        hits = hits | ((at == Lanes<Width>(first_)[i]) & (there == Lanes<Width>(second_)[i]) &
                       (thirdThere == Lanes<Width>(third_)[i]));
      }
      if (const unsigned bits = Mask<Width>(hits))
        return std::min(limit, pos + static_cast<std::size_t>(__builtin_ctz(bits)));
      pos += Width;
    }
    return std::min(pos, limit);
  }

 private:
  template <std::size_t Width>
  [[gnu::always_inline]] std::size_t SkipToFirstBytes(const char* data, std::size_t pos,
                                                      std::size_t limit,
                                                      std::size_t available) const {
    using Block = std::conditional_t<Width == 16, Block16, Block32>;
    while (pos < limit && pos + Width <= available) {
      Block at;
      std::memcpy(&at, data + pos, Width);
      Block hits{};
#pragma GCC unroll 5
      for (std::size_t i = 0; i < kMostPatterns; ++i)
        hits = hits | (at == Lanes<Width>(first_)[i]);
      if (const unsigned bits = Mask<Width>(hits))
        return std::min(limit, pos + static_cast<std::size_t>(__builtin_ctz(bits)));
      pos += Width;
    }
    return std::min(pos, limit);
  }

  // A pattern's first byte and two more at their offsets (for a short pattern, the same twice).
  struct TestedBytes {
    char first = 0;
    char second = 0;
    std::size_t offset = 0;
    char third = 0;
    std::size_t thirdOffset = 0;
    bool operator==(const TestedBytes&) const = default;
  };

  // Vectors are typed apart from the templates: an attribute's size there is not kept.
  using Block16 = signed char __attribute__((vector_size(16)));
  using Block32 = signed char __attribute__((vector_size(32)));
  // One tested byte of each pattern in every lane, for steps of either width.
  struct ByteLanes {
    std::array<Block16, kMostPatterns> narrow{};
    std::array<Block32, kMostPatterns> wide{};
    void Set(std::size_t i, char byte) {
      std::memset(&narrow[i], byte, sizeof(Block16));
      std::memset(&wide[i], byte, sizeof(Block32));
    }
  };
  template <std::size_t Width>
  static const auto& Lanes(const ByteLanes& lanes) {
    if constexpr (Width == 16)
      return lanes.narrow;
    else
      return lanes.wide;
  }

  // One bit per position whose lane is set.
  template <std::size_t Width, typename Block>
  [[gnu::always_inline]] static unsigned Mask(const Block& lanes) {
#if defined(__SSE2__)
    unsigned bits = 0;
    for (std::size_t half = 0; half < Width / 16; ++half) {
      __m128i sixteen;
      std::memcpy(&sixteen, reinterpret_cast<const char*>(&lanes) + 16 * half, 16);
      bits |= static_cast<unsigned>(_mm_movemask_epi8(sixteen)) << (16 * half);
    }
    return bits;
#else
    unsigned bits = 0;
    for (std::size_t i = 0; i < Width; ++i)
      bits |= lanes[i] != 0 ? 1u << i : 0u;
    return bits;
#endif
  }

  std::array<TestedBytes, kMostPatterns> tested_{};
  std::size_t count_ = 0;
  std::size_t farthest_ = 0;  // the largest offset of a second or third byte
  bool firstBytesAlone_ = true;
  ByteLanes first_;
  ByteLanes second_;
  ByteLanes third_;
  std::array<std::size_t, kMostPatterns> offsets_{};
  std::array<std::size_t, kMostPatterns> thirdOffsets_{};
};

}  // namespace skerrivel
