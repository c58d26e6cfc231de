// Rules and pick-up runs from plain strings and from sources, and numbered records, for tests that
// check the rows a text gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/byte_source.h"
#include "engine/rule/value_set.h"
#include "engine/scan/pick_up.h"
#include "engine/table/result_table.h"

namespace skerrivel::testing {

// The values of key indexes 0.. of a record, as the scanner leaves them (zero bytes included).
ValueSet MakeValues(const std::vector<std::string>& raw);

// Begin and end texts of keys 1.. in order; missing keys are unused.
Rule MakeRule(const std::vector<std::pair<std::string, std::string>>& keys);

// The table that text gives for the rule, read in pieces of at most maxRead bytes.
ResultTable Scan(const Rule& rule, const std::string& text, const SearchConditions& conditions = {},
                 const CodePage& codePage = CodePage(), std::size_t maxRead = SIZE_MAX);

// A run's table and how the run ended.
struct ScanResult {
  ResultTable table;
  PickUpOutcome outcome;
};

// The run of the rule over source, into a table of its own built for rule and conditions.
ScanResult ScanSource(ByteSource& source, const Rule& rule, const SearchConditions& conditions = {},
                      const CodePage& codePage = CodePage(),
                      const ProgressKeepGoing& progress = {});

// The text scanned into table (built for rule and conditions) as the follower scans a growing
// file: written in pieces of pieceSizes' sizes, used in turn; each window keeps the scanner's
// lookahead back for the next, and at the end of what has been written the scanner's ScanUpToNow
// runs. afterPiece(written) is called after each piece; the table is complete on return, the
// minimum group size not applied. Returns how many rows ScanUpToNow added: those shown before
// the text went on.
std::size_t ScanAsItGrows(const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, const std::string& text,
                          const std::vector<std::size_t>& pieceSizes, ResultTable& table,
                          const std::function<void(std::size_t written)>& afterPiece = {});

// The rule of NumberedRecords: key 1 "K=" up to ";", key 2 "V=" up to the line end (LF).
Rule NumberedRecordsRule();
// count records "K=<prefix><i>;V=<i % 7>\n", each followed by fillerBytes of text that no key
// reads.
std::string NumberedRecords(int count, const std::string& prefix = "r",
                            std::size_t fillerBytes = 0);

}  // namespace skerrivel::testing
