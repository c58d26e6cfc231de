// A rule's rows over a sample held in memory, one value per key: how a proposal is checked and
// what the proposal dialog shows of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

struct SampleRows {
  std::size_t rows = 0;
  // Per used key its value in each row, "" where the row has none; nothing for a key not used.
  KeyArray<std::vector<std::string>> values;
  std::uint64_t records = 0;  // where key 1 began, rows or not
};

// The rows that picking up text with rule gives, no conditions, on this thread; the values of at
// most mostRows of them are kept.
SampleRows ScanSample(std::string_view text, const Rule& rule, const CodePage& codePage,
                      std::size_t mostRows = SIZE_MAX);

}  // namespace skerrivel
