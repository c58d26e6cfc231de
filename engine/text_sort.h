// Stable sorting of rows by MbcsCompare order without pairwise text comparisons: each text maps
// to a byte string whose plain byte order is MbcsCompare's, sorted eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/code_page.h"

namespace skerrivel {

struct TextSortEntry {
  std::uint64_t key = 0;     // eight bytes of the ordered form, big-endian, zero-padded
  std::uint32_t item = 0;    // the row's itemData
  std::uint32_t length = 0;  // bytes of the whole ordered form
};

// Bytes [depth, depth + 8) of text's ordered form as a big-endian number, zero-padded; length
// receives the form's whole length. The form never holds a zero byte, so padding sorts first.
std::uint64_t OrderedFormKey(std::string_view text, std::size_t depth, const CodePage& codePage,
                             std::uint32_t& length);

// Asked now and then during a long sort, every few milliseconds of work at most; true stops it.
using SortStop = std::function<bool()>;

// Sorts entries[0, n) by key, keeping the order of equal keys. scratch holds n entries. With a
// stop that answers true, returns false and leaves entries in no particular order.
bool StableKeySort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                   const SortStop& stop = {});

// Leaves runs of equal texts in the order they were given.
struct KeepTies {
  bool operator()(TextSortEntry*, TextSortEntry*, std::size_t) const { return true; }
};

namespace text_sort_internal {

// Entries whose ordered forms are re-read between two checks of the stop.
inline constexpr std::size_t kEntriesPerStopCheck = 1 << 16;

template <typename CellOf, typename OrderTies>
bool SortFrom(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n, const CellOf& cellOf,
              const CodePage& codePage, bool descending, std::size_t depth, const SortStop& stop,
              const OrderTies& orderTies, std::size_t& sinceCheck) {
  if (!StableKeySort(entries, scratch, n, stop))
    return false;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    bool longer = entries[i].length > depth + 8;
    while (j < n && entries[j].key == entries[i].key) {
      longer = longer || entries[j].length > depth + 8;
      ++j;
    }
    // Equal keys are equal texts unless one of them goes on past these eight bytes.
    if (j - i > 1 && longer) {
      sinceCheck += j - i;
      if (sinceCheck >= kEntriesPerStopCheck) {
        sinceCheck = 0;
        if (stop && stop())
          return false;
      }
      for (std::size_t k = i; k < j; ++k) {
        std::uint32_t length = 0;
        const std::uint64_t key =
            OrderedFormKey(cellOf(entries[k].item), depth + 8, codePage, length);
        entries[k].key = descending ? ~key : key;
      }
      if (!SortFrom(entries + i, scratch + i, j - i, cellOf, codePage, descending, depth + 8, stop,
                    orderTies, sinceCheck))
        return false;
    } else if (j - i > 1 && !orderTies(entries + i, scratch + i, j - i)) {
      return false;
    }
    i = j;
  }
  return true;
}

}  // namespace text_sort_internal

// Sorts entries (key and length filled at depth 0, inverted keys for descending) fully by the
// ordered forms of cellOf(item), keeping the given order among equal texts: radix passes over
// eight-byte prefixes, the texts re-read only where prefixes tie. Then hands each run of two or
// more equal texts to orderTies(run, scratch, size), which may reorder it and returns false to
// stop. False when stop or orderTies ended it.
template <typename CellOf, typename OrderTies = KeepTies>
bool StableTextSort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                    const CellOf& cellOf, const CodePage& codePage, bool descending,
                    const SortStop& stop = {}, const OrderTies& orderTies = {}) {
  std::size_t sinceCheck = 0;
  return text_sort_internal::SortFrom(entries, scratch, n, cellOf, codePage, descending, 0, stop,
                                      orderTies, sinceCheck);
}

}  // namespace skerrivel
