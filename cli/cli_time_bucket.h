// --time-bucket: refused before the run when its key has no column; after the run, the table's
// times replaced by their buckets, and the values that are no time counted on standard error.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_refusal.h"
#include "engine/rule/conditions.h"
#include "engine/table/result_table.h"

namespace skerrivel::cli {

// Refused when the key has no column in a table of these columns.
Refusal TimeBucketRefusal(const TimeBucketArg& bucket, const ResultTable& table, const Messages& m);

// The conditions the pick-up runs with: the minimum group size is left to the buckets.
SearchConditions PickUpConditions(const Request& request, SearchConditions conditions);

// Replaces table, picked up with PickUpConditions, by its rows with the key's times bucketed and
// the minimum group size of conditions applied. A syslog time takes its year from the newest of
// the files named (the present year when only standard input is read).
void ReplaceTimesByBuckets(const Request& request, const SearchConditions& conditions,
                           ResultTable& table, std::ostream& err, const Messages& m);

}  // namespace skerrivel::cli
