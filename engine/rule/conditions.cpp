// What the search conditions mean for one record.
#include "engine/rule/conditions.h"

#include "engine/core/leading_number.h"
#include "engine/text/mbcs_compare.h"

namespace skerrivel {

bool SearchConditions::Grouping() const {
  for (int flag : group) {
    if (flag != 0)
      return true;
  }
  return false;
}

std::optional<int> SearchConditions::MinimumGroupSize() const {
  if (minGroup.empty())
    return std::nullopt;
  return ReadLeadingNumber(minGroup);
}

KeyCondition KeyConditionOf(const SearchConditions& conditions, KeyIndex key) {
  KeyCondition condition;
  for (const ConditionSlot slot : kConditionSlots)
    condition.values[static_cast<std::size_t>(slot.value())] = conditions.Value(key, slot);
  condition.notEqual = conditions.notEqual[key] != 0;
  condition.group = conditions.group[key] != 0;
  return condition;
}

namespace {

// Inline in PassesConditions, which runs it for every key of every record.
[[gnu::always_inline]] inline bool MatchesKey(std::string_view value, const KeyCondition& condition,
                                              bool withoutLineEndCr, const CodePage& codePage) {
  if (withoutLineEndCr)
    value = WithoutLineEndCr(value, codePage);
  bool anySet = false;
  bool equalsOne = false;
  for (std::string_view wanted : condition.values) {
    if (wanted.empty() || wanted.front() == 0)
      continue;
    anySet = true;
    if (withoutLineEndCr)
      wanted = WithoutLineEndCr(wanted, codePage);
    // A value that looks empty equals no condition value, as an empty one does (a set condition
    // value of a lone CR would otherwise equal it).
    if (withoutLineEndCr && value.empty())
      continue;
    if (MbcsCompare(value, wanted, codePage) == 0) {
      equalsOne = true;
      break;
    }
  }
  if (!anySet)
    return true;
  return condition.notEqual ? !equalsOne : equalsOne;
}

}  // namespace

bool MatchKeyCondition(std::string_view value, const KeyCondition& condition, bool withoutLineEndCr,
                       const CodePage& codePage) {
  return MatchesKey(value, condition, withoutLineEndCr, codePage);
}

bool PassesConditions(const ValueSet& values, const SearchConditions& conditions,
                      LineEndCrBits lineEndCrKeys, const CodePage& codePage) {
  for (const KeyIndex k : kKeyIndexes) {
    if (!MatchesKey(values.Value(k), KeyConditionOf(conditions, k),
                    HasBit(lineEndCrKeys, static_cast<std::size_t>(k.value())), codePage))
      return false;
  }
  return true;
}

}  // namespace skerrivel
