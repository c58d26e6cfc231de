// The selected rows as tab-separated text for the clipboard, as the list shows them.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/keep_going.h"
#include "engine/table/result_table.h"

namespace skerrivel {

// Inclusive ranges of row positions.
using RowRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// Each row of the ranges, top first and once each however the ranges overlap, as its cells ("No",
// the keys, "count") joined by tabs and ended by a line break; tabs and line breaks inside a
// value become spaces. keepGoing is asked every few thousand rows; nullopt when it said no.
std::optional<QString> RowsAsTabSeparatedText(const ResultTable& table, RowRanges ranges,
                                              const KeepGoing& keepGoing = {});

}  // namespace skerrivel
