// Section and key names of kep.ini, shared by every reader and writer of the file.
#pragma once

#include <string>

namespace skerrivel::kep {

inline constexpr const char* kRuleSection = "RULE";
inline constexpr const char* kColumnSection = "COL";
inline constexpr const char* kStart = "START";
inline constexpr const char* kCsvStripLineBreaks = "CSV1";
inline constexpr const char* kCsvLineNumbers = "CSV2";
inline constexpr const char* kCodePage = "CODEPAGE";

// key is 1-based (1..5).
inline std::string BeginKey(int key) {
  return "KEY" + std::to_string(key);
}
inline std::string EndKey(int key) {
  return "KEY" + std::to_string(key) + "_";
}
inline std::string EndKindKey(int key) {
  return "KEY" + std::to_string(key) + "_LIST";
}
// slot is 0..6.
inline std::string ColumnWidthKey(int slot) {
  return std::to_string(slot);
}

}  // namespace skerrivel::kep
