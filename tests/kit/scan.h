// Rules and pick-up runs from plain strings, for tests that check the rows a text gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/pick_up.h"
#include "engine/result_table.h"
#include "engine/value_set.h"

namespace skerrivel::testing {

// The values of key indexes 0.. of a record, as the scanner leaves them (zero bytes included).
ValueSet MakeValues(const std::vector<std::string>& raw);

// Begin and end texts of keys 1.. in order; missing keys are unused.
Rule MakeRule(const std::vector<std::pair<std::string, std::string>>& keys);

// The table that text gives for the rule, read in pieces of at most maxRead bytes.
ResultTable Scan(const Rule& rule, const std::string& text, const SearchConditions& conditions = {},
                 const CodePage& codePage = CodePage(), std::size_t maxRead = SIZE_MAX);

}  // namespace skerrivel::testing
