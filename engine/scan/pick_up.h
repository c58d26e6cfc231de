// The pick-up run: cuts the text into records at key 1's begin string, takes each key's value,
// filters the records and fills the result table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/keep_going.h"
#include "engine/input/byte_source.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/rule/run_outcome.h"
#include "engine/table/result_table.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// How the run ended, with what it read.
struct PickUpOutcome : RunOutcome {
  std::uint64_t bytesRead = 0;
  // A non-empty text was read whose first byte is not zero: what enables Search and Redisplay.
  bool textLoaded = false;
  // How often key 1's begin string was found: the records before the conditions filtered them.
  std::uint64_t recordsFound = 0;
};

// Scans source into table, whose columns must already be built for rule and conditions. On a file
// error or a cancel the table is left without rows. Applies the minimum group size at the end. Runs
// on the calling thread, a large file's later parts on threads of its own as well; touches nothing
// but its arguments. progress is called from the calling thread with the bytes scanned so far and
// the expected total (nullopt for streams), at least every few milliseconds of work at every stage
// of the run (the scan, waiting for other threads' parts, joining their rows and merging their
// groups, the minimum group size), so a cancel flag that it reads is seen promptly. Cancel
// contract: once progress has returned false, the run stops within a few milliseconds of work,
// returns kCancelled with no rows (never kDone, even when the cancel came during the last step),
// and every thread it started has ended by the time it returns.
PickUpOutcome ScanRecords(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, ResultTable& table,
                          const ProgressKeepGoing& progress = {});

// ScanRecords on at most `threads` threads (ScanRecords takes one per core).
PickUpOutcome ScanRecordsOnThreads(ByteSource& source, const Rule& rule,
                                   const SearchConditions& conditions, const CodePage& codePage,
                                   ResultTable& table, unsigned threads,
                                   const ProgressKeepGoing& progress = {});

// ScanRecords with the text cut at the given offsets into parts, scanned by up to `threads`
// threads at once; a part's rows are used from where a scan of the parts before it meets them
// exactly (the same rows, order and counts as one pass). ScanRecords cuts large files itself;
// tests and benchmarks choose.
PickUpOutcome ScanRecordsInParts(ByteSource& source, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, std::vector<std::uint64_t> cuts,
                                 unsigned threads, const ProgressKeepGoing& progress = {});

// ScanRecords over a text decoded while it is read (ByteSource::DecodedTo): cut into parts of
// partBytes as the decoder gets to them, scanned by up to `threads` threads at once with the
// same joins as a file's parts, the decoder kept at most a few parts per thread ahead of the
// scan furthest behind. A part is claimed by a thread once the decoder is lead bytes past its
// begin (a scan that keeps up with the decoder takes it over before); with lead 0, every part is
// claimed at once. ScanRecords chooses the sizes and the lead; tests and benchmarks choose.
PickUpOutcome ScanDecodedInParts(ByteSource& source, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, std::uint64_t partBytes, unsigned threads,
                                 const ProgressKeepGoing& progress = {}, std::uint64_t lead = 0);

}  // namespace skerrivel
