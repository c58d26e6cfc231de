// The ordered form of a text and the stable radix sort of eight-byte keys.
#include "engine/text/text_sort.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace skerrivel {
namespace {

// Appends the ordered form's bytes to the key while they fall in [depth, depth + 8).
struct KeyWriter {
  std::size_t depth;
  std::size_t written = 0;
  std::uint64_t key = 0;
  void Put(unsigned char byte) {
    if (written >= depth && written < depth + 8)
      key |= std::uint64_t{byte} << (8 * (7 - (written - depth)));
    ++written;
  }
};

// Below this, moving entries one by one beats counting 256 buckets per byte.
constexpr std::size_t kInsertionLimit = 48;

void InsertionSort(TextSortEntry* entries, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
    const TextSortEntry moving = entries[i];
    std::size_t j = i;
    for (; j > 0 && entries[j - 1].key > moving.key; --j)
      entries[j] = entries[j - 1];
    entries[j] = moving;
  }
}

}  // namespace

UnclearedEntries::UnclearedEntries(std::size_t size)
    : entries_(static_cast<TextSortEntry*>(std::malloc(size * sizeof(TextSortEntry)))),
      size_(size) {
  if (!entries_ && size != 0)
    throw std::bad_alloc();
}

void UnclearedEntries::Free::operator()(TextSortEntry* entries) const {
  std::free(entries);
}

// A byte below 0x80 stays itself. Shift_JIS: any other single-byte character becomes 0x80 and the
// byte; a double-byte character becomes 0x81, lead, trail. EUC-JP: another single byte 0x80 and
// the byte; half-width kana 0x81, kana; JIS X 0208 0x82, lead, trail; JIS X 0212 0x83 and its
// three bytes. The first byte tells the length, and the tags put the kinds of character in
// MbcsCompare's order. UTF-8 has no lead bytes: its bytes are their own form.
std::uint64_t OrderedFormKey(std::string_view text, std::size_t depth, const CodePage& codePage,
                             std::uint32_t& length) {
  KeyWriter out{depth};
  const CodePageId id = codePage.id();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0)
      break;
    if (byte < 0x80 || id == CodePageId::kUtf8) {
      out.Put(byte);
    } else if (codePage.IsLeadByte(byte)) {
      const std::size_t size = codePage.CharacterLength(byte);
      if (i + size > text.size() || text[i + 1] == 0 || (size == 3 && text[i + 2] == 0))
        break;
      if (id == CodePageId::kShiftJis) {
        out.Put(0x81);
        out.Put(byte);
      } else if (byte == 0x8E) {
        out.Put(0x81);
      } else if (byte == 0x8F) {
        out.Put(0x83);
        out.Put(byte);
      } else {
        out.Put(0x82);
        out.Put(byte);
      }
      for (std::size_t k = 1; k < size; ++k)
        out.Put(static_cast<unsigned char>(text[++i]));
    } else {
      out.Put(0x80);
      out.Put(byte);
    }
  }
  length = static_cast<std::uint32_t>(out.written);
  return out.key;
}

namespace {

// Least significant byte first; a byte every key shares costs no pass.
bool StableKeySortOnOneThread(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                              const KeepGoing& keepGoing) {
  if (n <= kInsertionLimit) {
    InsertionSort(entries, n);
    return true;
  }
  // A pass over this many entries takes well under a millisecond.
  constexpr std::size_t kEntriesPerCheck = std::size_t{1} << 16;
  const auto stopped = [&] { return !GoesOn(keepGoing); };
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kEntriesPerCheck == kEntriesPerCheck - 1 && stopped())
      return false;
    const std::uint64_t key = entries[i].key;
    for (int b = 0; b < 8; ++b)
      ++counts[static_cast<std::size_t>(b)][(key >> (8 * b)) & 0xFF];
  }
  TextSortEntry* from = entries;
  TextSortEntry* to = scratch;
  for (int b = 0; b < 8; ++b) {
    auto& count = counts[static_cast<std::size_t>(b)];
    if (std::find(count.begin(), count.end(), n) != count.end())
      continue;
    std::size_t start = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = start;
      start += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i % kEntriesPerCheck == kEntriesPerCheck - 1 && stopped())
        return false;
      to[count[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != entries)
    std::memcpy(entries, from, n * sizeof(TextSortEntry));
  return true;
}

using ByteCounts = std::array<std::size_t, 256>;

// The same passes with the entries cut into blocks, each block counted and moved by one thread:
// a block's entries of one byte value go, in their order, after those of the blocks before it,
// so the order of equal keys is kept as on one thread.
bool StableKeySortInBlocks(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                           const KeepGoing& keepGoing) {
  constexpr std::size_t kBlock = internal::kEntriesPerTask * 4;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  const auto blockSize = [&](std::size_t k) { return std::min(kBlock, n - k * kBlock); };
  std::vector<std::array<ByteCounts, 8>> everyByte(blocks);
  if (!RunSortTasks(blocks, keepGoing, [&](std::size_t k, const KeepGoing&) {
        auto& counts = everyByte[k];
        counts = {};
        const TextSortEntry* block = entries + k * kBlock;
        for (std::size_t i = 0; i < blockSize(k); ++i) {
          const std::uint64_t key = block[i].key;
          for (int b = 0; b < 8; ++b)
            ++counts[static_cast<std::size_t>(b)][(key >> (8 * b)) & 0xFF];
        }
        return true;
      }))
    return false;
  std::vector<ByteCounts> starts(blocks);  // per block: where each byte value's entries go
  TextSortEntry* from = entries;
  TextSortEntry* to = scratch;
  bool firstPass = true;
  for (int b = 0; b < 8; ++b) {
    const auto byte = static_cast<std::size_t>(b);
    ByteCounts total{};
    for (const auto& counts : everyByte) {
      for (std::size_t v = 0; v < 256; ++v)
        total[v] += counts[byte][v];
    }
    if (std::find(total.begin(), total.end(), n) != total.end())
      continue;
    // After the first pass the blocks hold other entries: count this byte again.
    if (!firstPass && !RunSortTasks(blocks, keepGoing, [&](std::size_t k, const KeepGoing&) {
          ByteCounts& counts = everyByte[k][byte];
          counts = {};
          const TextSortEntry* block = from + k * kBlock;
          for (std::size_t i = 0; i < blockSize(k); ++i)
            ++counts[(block[i].key >> (8 * b)) & 0xFF];
          return true;
        }))
      return false;
    std::size_t start = 0;
    for (std::size_t v = 0; v < 256; ++v) {
      for (std::size_t k = 0; k < blocks; ++k) {
        starts[k][v] = start;
        start += everyByte[k][byte][v];
      }
    }
    if (!RunSortTasks(blocks, keepGoing, [&](std::size_t k, const KeepGoing&) {
          ByteCounts& place = starts[k];
          const TextSortEntry* block = from + k * kBlock;
          for (std::size_t i = 0; i < blockSize(k); ++i)
            to[place[(block[i].key >> (8 * b)) & 0xFF]++] = block[i];
          return true;
        }))
      return false;
    std::swap(from, to);
    firstPass = false;
  }
  return from == entries ||
         RunSortTasksOverSlices(n, kBlock, keepGoing, [&](std::size_t begin, std::size_t end) {
           std::memcpy(entries + begin, from + begin, (end - begin) * sizeof(TextSortEntry));
         });
}

}  // namespace

bool StableKeySort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                   const KeepGoing& keepGoing) {
  if (n >= internal::kParallelFrom && SortWorkers() > 1)
    return StableKeySortInBlocks(entries, scratch, n, keepGoing);
  return StableKeySortOnOneThread(entries, scratch, n, keepGoing);
}

}  // namespace skerrivel
