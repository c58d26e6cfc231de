// Stable sorting of rows by MbcsCompare order without pairwise text comparisons: each text maps
// to a byte string whose plain byte order is MbcsCompare's, sorted eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Sorts entries[0, n) by key, keeping the order of equal keys. scratch holds n entries.
void StableKeySort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n);

// Sorts entries (key and length filled at depth 0, inverted keys for descending) fully by the
// ordered forms of cellOf(item), keeping the given order among equal texts.
template <typename CellOf>
void StableTextSort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                    const CellOf& cellOf, const CodePage& codePage, bool descending,
                    std::size_t depth = 0) {
  StableKeySort(entries, scratch, n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    bool longer = entries[i].length > depth + 8;
    while (j < n && entries[j].key == entries[i].key) {
      longer = longer || entries[j].length > depth + 8;
      ++j;
    }
    // Equal keys are equal texts unless one of them goes on past these eight bytes.
    if (j - i > 1 && longer) {
      for (std::size_t k = i; k < j; ++k) {
        std::uint32_t length = 0;
        const std::uint64_t key =
            OrderedFormKey(cellOf(entries[k].item), depth + 8, codePage, length);
        entries[k].key = descending ? ~key : key;
      }
      StableTextSort(entries + i, scratch + i, j - i, cellOf, codePage, descending, depth + 8);
    }
    i = j;
  }
}

}  // namespace skerrivel
