// The batch command's --time-bucket: a table whose times in one key column are replaced by the
// start of their bucket, grouped again, so that the groups count records per bucket.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/table/result_table.h"
#include "engine/tally/table_access.h"
#include "engine/time/time_bucket.h"
#include "engine/time/time_reader.h"

namespace skerrivel {

struct TimeBucketsTable {
  ResultTable table;
  // Records whose value was no time: their value is empty in the table.
  std::uint64_t notTimes = 0;
};

// The rows of table, in its order, with the value in column (a key column) replaced by the text of
// its bucket at unit (BucketText), or emptied when it is no time; grouping, a row counts again as
// the records it counted, and the groups are then cut to the minimum size. table must still hold
// every group (no minimum applied).
TimeBucketsTable WithTimeBuckets(const ResultTable& table, int column, TimeUnit unit,
                                 const TimeReader& reader, std::optional<int> minimumGroupSize);

}  // namespace skerrivel
