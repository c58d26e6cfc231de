// Section and key names of kep.ini, shared by every reader and writer of the file.
#pragma once

#include <string>
#include <vector>

#include "engine/profile/column_widths.h"
#include "engine/rule/rule.h"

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
// "1" when the key begins at the line start; files written before it existed lack it.
inline std::string LineStartKey(KeyNumber key) {
  return "KEY" + std::to_string(key.value()) + "_BOL";
}
// The keys that hold rule texts: START, then each key's begin and end string (KEY1, KEY1_, ...).
inline std::vector<std::string> RuleTextKeys() {
  std::vector<std::string> keys = {kStart};
  for (const KeyIndex k : kKeyIndexes) {
    keys.push_back(BeginKey(KeyNumberOf(k)));
    keys.push_back(EndKey(KeyNumberOf(k)));
  }
  return keys;
}
inline std::string ColumnWidthKey(WidthSlot slot) {
  return std::to_string(slot.value());
}

}  // namespace skerrivel::kep
