// The seven remembered column-width slots, kept in section COL of kep.ini.
#pragma once

#include <array>

#include "os/file_error.h"

namespace skerrivel {

class ProfileFile;

inline constexpr int kWidthSlots = 7;
inline constexpr int kNumberColumnWidth = 35;
inline constexpr int kCountColumnWidth = 50;

struct ColumnWidths {
  std::array<int, kWidthSlots> slot{100, 100, 100, 100, 100, 100, 100};

  // A finished divider drag on the column at position p: stored in the slot of the position,
  // not of the key the column shows; the "No" column (p == 0) is never stored.
  void StoreDraggedWidth(int position, int width) {
    if (position >= 1 && position <= kWidthSlots)
      slot[position - 1] = width;
  }
};

// Slots "0".."6" with default "100", each read from its leading digits (none gives 0).
ColumnWidths LoadColumnWidths(const ProfileFile& profile);
// Writes the slots "0".."6" in this order as plain decimal, each even after a failed one; the
// first failure.
FileError SaveColumnWidths(ProfileFile& profile, const ColumnWidths& widths);

}  // namespace skerrivel
