// The width in pixels a column of the list starts at: "No" and "count" fixed, a key column the
// remembered width of its key's slot.
#pragma once

#include "engine/profile/column_widths.h"
#include "engine/table/table_columns.h"

namespace skerrivel {

inline constexpr int kNumberColumnWidth = 35;
inline constexpr int kCountColumnWidth = 50;

inline int StartingWidth(const Column& column, const ColumnWidths& widths) {
  switch (column.kind) {
    case ColumnKind::kNumber:
      return kNumberColumnWidth;
    case ColumnKind::kCount:
      return kCountColumnWidth;
    case ColumnKind::kKey:
      break;
  }
  return widths.slot[WidthSlotOfKey(*column.key)];
}

}  // namespace skerrivel
