// The search conditions: per-key wanted or unwanted values, group flags and the minimum group size.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "engine/rule.h"
#include "engine/value_set.h"

namespace skerrivel {

inline constexpr int kValuesPerKey = 3;
inline constexpr std::size_t kConditionValueMax = 99;
inline constexpr std::size_t kMinGroupMax = 9;

// Lives in memory only, for the whole run of the program; starts empty.
struct SearchConditions {
  // Value-major: the first value of keys 1..5, then the second of keys 1..5, then the third.
  std::array<std::string, kValuesPerKey * kKeyCount> value;
  std::array<int, kKeyCount> group{};     // 1: group rows on this key
  std::string minGroup;                   // as typed; empty: no minimum
  std::array<int, kKeyCount> notEqual{};  // 0: "=", 1: "!="

  // k is the 0-based key index, slot 0..2.
  std::string& Value(int k, int slot) { return value[slot * kKeyCount + k]; }
  const std::string& Value(int k, int slot) const { return value[slot * kKeyCount + k]; }
  bool Grouping() const;
};

// The slice of the conditions that belongs to one key.
struct KeyCondition {
  std::array<std::string_view, kValuesPerKey> values;
  bool notEqual = false;
  bool group = false;
};

KeyCondition KeyConditionOf(const SearchConditions& conditions, int k);
bool MatchKeyCondition(std::string_view value, const KeyCondition& condition,
                       const CodePage& codePage);
bool PassesConditions(const ValueSet& values, const SearchConditions& conditions,
                      const CodePage& codePage);

}  // namespace skerrivel
