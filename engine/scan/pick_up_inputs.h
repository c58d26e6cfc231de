// The pick-up over several inputs: each file's records into one table, as if the files had been
// picked up one after the other, with a report per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/byte_source.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/scan/pick_up.h"
#include "engine/table/result_table.h"
#include "engine/text/code_page.h"
#include "os/file_error.h"

namespace skerrivel {

// The first bytes of each input's text that its report keeps, for telling its encoding.
inline constexpr std::size_t kFirstBytesKept = std::size_t{16} << 10;

// A file to open by its path, or an already open source (standard input) under a name.
struct PickUpInput {
  std::string path;              // as the user named it; the name in messages
  ByteSource* source = nullptr;  // when set, read instead of opening path; not owned
};

// What one input gave.
struct InputReport {
  std::string path;  // as the user named it
  FileError error;   // why the input could not be opened or read; its rows then do not count
  // Why its text ended before the input did (damaged, cut short, broken UTF-16): the rows of the
  // text up to there count.
  FileError damage;
  std::uint64_t bytesRead = 0;
  // How often key 1's begin string was found: the records before the conditions filtered them.
  std::uint64_t recordsFound = 0;
  // The first bytes of the text as scanned (at most kFirstBytesKept).
  std::string firstBytes;
};

struct PickUpInputsOptions {
  OpenFileOptions open = {};
  // Threads scanning at once; 0: one per core.
  unsigned threads = 0;
};

// How the whole run ended. status is kFileError only when every input failed (error is then the
// first input's); a cancel as for one source. bytesRead and textLoaded cover every input that
// counted.
struct PickUpInputsOutcome : PickUpOutcome {
  std::vector<InputReport> inputs;  // in the order given
  std::size_t failedCount = 0;
  std::size_t damagedCount = 0;  // inputs read only up to a damage
};

// Picks up the inputs, in the order given, into table, whose columns must already be built for
// rule and conditions. A record never spans two inputs: the end of each input's text ends the
// record open there. Rows come in input order, then text order; groups and counts run across all
// inputs, and the minimum group size is applied once at the end. An input that fails is reported
// and leaves no rows; the others still count. A damaged input counts with the rows of its text up
// to the damage, and its report says what is wrong. Progress runs over the sum of the inputs' sizes
// (nullopt when one of them is a stream). The cancel contract of ScanRecords holds for the whole
// run. At most a few inputs are open at a time.
PickUpInputsOutcome PickUpInputs(const std::vector<PickUpInput>& inputs,
                                 const PickUpInputsOptions& options, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, const ProgressKeepGoing& progress = {});

}  // namespace skerrivel
