// The search conditions: per-key wanted or unwanted values, group flags and the minimum group size.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/counted.h"
#include "engine/rule/line_end_cr.h"
#include "engine/rule/rule.h"
#include "engine/rule/value_set.h"
#include "engine/text/code_page.h"

namespace skerrivel {

inline constexpr int kValuesPerKey = 3;
// One of a key's three condition values, 0..2.
using ConditionSlot = Counted<struct ConditionSlotTag, int>;
inline constexpr auto kConditionSlots = EveryIndex<ConditionSlot, kValuesPerKey>();
inline constexpr std::size_t kConditionValueMax = 99;
inline constexpr std::size_t kMinGroupMax = 9;

// Lives in memory only, for the whole run of the program; starts empty.
struct SearchConditions {
  // Value-major: the first value of keys 1..5, then the second of keys 1..5, then the third.
  std::array<std::string, kValuesPerKey * kKeyCount> value;
  KeyArray<int> group{};     // 1: group rows on this key
  std::string minGroup;      // as typed; empty: no minimum
  KeyArray<int> notEqual{};  // 0: "=", 1: "!="

  std::string& Value(KeyIndex key, ConditionSlot slot) { return value[At(key, slot)]; }
  const std::string& Value(KeyIndex key, ConditionSlot slot) const { return value[At(key, slot)]; }
  bool Grouping() const;
  // The minimum group size as a number (its leading digits); nullopt when none was typed.
  std::optional<int> MinimumGroupSize() const;

 private:
  static constexpr std::size_t At(KeyIndex key, ConditionSlot slot) {
    return static_cast<std::size_t>(slot.value() * kKeyCount + key.value());
  }
};

// The slice of the conditions that belongs to one key.
struct KeyCondition {
  std::array<std::string_view, kValuesPerKey> values;
  bool notEqual = false;
  bool group = false;
};

KeyCondition KeyConditionOf(const SearchConditions& conditions, KeyIndex key);
// withoutLineEndCr: the key keeps line ends' CRs (KeepsLineEndCr), so its value and the condition
// values are compared without them, as they look.
bool MatchKeyCondition(std::string_view value, const KeyCondition& condition, bool withoutLineEndCr,
                       const CodePage& codePage);
// lineEndCrKeys: the keys that keep line ends' CRs (LineEndCrKeys of the rule).
bool PassesConditions(const ValueSet& values, const SearchConditions& conditions,
                      LineEndCrBits lineEndCrKeys, const CodePage& codePage);

}  // namespace skerrivel
