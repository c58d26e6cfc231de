// Section and key names of kep.ini, shared by every reader and writer of the file.
#pragma once

#include <string>

#include "settings/counted.h"

namespace skerrivel {

// A key as the user and the settings file number it, 1..5 ("KEY1"); the program's arrays index
// keys by KeyIndex, 0..4 (KeyNumberOf, KeyIndexOf in engine/rule.h).
using KeyNumber = Counted<struct KeyNumberTag, int>;
// One of the remembered column widths, 0..6 (kWidthSlots in engine/column_widths.h).
using WidthSlot = Counted<struct WidthSlotTag, int>;

}  // namespace skerrivel

namespace skerrivel::kep {

inline constexpr const char* kRuleSection = "RULE";
inline constexpr const char* kColumnSection = "COL";
inline constexpr const char* kStart = "START";
inline constexpr const char* kCsvStripLineBreaks = "CSV1";
inline constexpr const char* kCsvLineNumbers = "CSV2";
inline constexpr const char* kCodePage = "CODEPAGE";

inline std::string BeginKey(KeyNumber key) {
  return "KEY" + std::to_string(key.value());
}
inline std::string EndKey(KeyNumber key) {
  return "KEY" + std::to_string(key.value()) + "_";
}
inline std::string EndKindKey(KeyNumber key) {
  return "KEY" + std::to_string(key.value()) + "_LIST";
}
inline std::string ColumnWidthKey(WidthSlot slot) {
  return std::to_string(slot.value());
}

}  // namespace skerrivel::kep
