// The seven remembered column-width slots, kept in section COL of kep.ini: which slot a column
// starts from and which one a dragged width goes to. The window turns them into pixels.
#pragma once

#include "engine/core/counted.h"
#include "engine/rule/rule.h"

namespace skerrivel {

// One of the remembered column widths, 0..6.
using WidthSlot = Counted<struct WidthSlotTag, int>;

inline constexpr int kWidthSlots = 7;
inline constexpr auto kWidthSlotIndexes = EveryIndex<WidthSlot, kWidthSlots>();

// A key column starts at the width of its key's slot (slot 0 for key 1) ...
constexpr WidthSlot WidthSlotOfKey(KeyIndex key) {
  return WidthSlot{key.value()};
}
// ... while a dragged width goes to the slot of the column's position (slot 0 for position 1), so
// that the two agree only while every key before the column is shown.
constexpr WidthSlot WidthSlotOfPosition(int position) {
  return WidthSlot{position - 1};
}

struct ColumnWidths {
  IndexedArray<WidthSlot, int, kWidthSlots> slot{100, 100, 100, 100, 100, 100, 100};

  // A finished divider drag on the column at position p: stored in the slot of the position,
  // not of the key the column shows; the "No" column (p == 0) is never stored.
  void StoreDraggedWidth(int position, int width) {
    if (position >= 1 && position <= kWidthSlots)
      slot[WidthSlotOfPosition(position)] = width;
  }
};

}  // namespace skerrivel
