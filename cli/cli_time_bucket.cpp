// The batch command's time buckets.
#include "cli/cli_time_bucket.h"

#include <ctime>
#include <vector>

#include "engine/tally/table_access.h"
#include "engine/tally/time_buckets_table.h"
#include "engine/time/time_reader.h"
#include "os/file_times.h"

namespace skerrivel::cli {

// Puts the times of one key column into buckets once the rows are picked up. TimeBucketRefusal
// must have found the key's column first, because ReplaceTimesByBuckets dereferences the same
// lookup unchecked. PickUpConditions withholds the minimum group size from the pick-up, and
// ReplaceTimesByBuckets applies it from the full conditions.
Refusal TimeBucketRefusal(const TimeBucketArg& bucket, const ResultTable& table,
                          const Messages& m) {
  if (TableRows(table).ColumnOf(KeyIndexOf(bucket.key)))
    return {};
  const std::string key = std::to_string(bucket.key.value());
  return m.Refuse("--time-bucket " + key + ": key " + key + " has no column in the list",
                  "--time-bucket " + key + ": キー " + key + " は一覧の列にありません");
}

SearchConditions PickUpConditions(const Request& request, SearchConditions conditions) {
  // Applied earlier, the minimum would drop groups that reach it only when merged: with a minimum
  // of 3, two times of 2 rows each fail alone but make 4 in one bucket.
  if (request.timeBucket)
    conditions.minGroup.clear();
  return conditions;
}

void ReplaceTimesByBuckets(const Request& request, const SearchConditions& conditions,
                           ResultTable& table, std::ostream& err, const Messages& m) {
  // The caller must have checked that timeBucket is set.
  const TimeBucketArg& bucket = *request.timeBucket;
  std::vector<std::string> files;
  for (const std::string& path : request.inputPaths) {
    if (path != "-")
      files.push_back(path);
  }
  // The present time also serves when no modification time can be had for the named files.
  const std::time_t written = os::NewestModificationTime(files).value_or(std::time(nullptr));
  const TimeReader reader(table.columns().codePage(), LocalClockTime(written));
  const int column = *TableRows(table).ColumnOf(KeyIndexOf(bucket.key));
  TimeBucketsTable bucketed =
      WithTimeBuckets(table, column, bucket.unit, reader, conditions.MinimumGroupSize());
  // The old table is replaced only here, after the reader and the column lookup have used it.
  table = std::move(bucketed.table);
  if (bucketed.notTimes > 0) {
    const std::string count = std::to_string(bucketed.notTimes);
    const std::string key = std::to_string(bucket.key.value());
    err << kProgramName << ": "
        << m.Pick(bucketed.notTimes == 1
                      ? "1 value of key " + key + " held no time and was left empty"
                      : count + " values of key " + key + " held no time and were left empty",
                  "キー " + key + " の " + count + " 件の値は時刻でないため空にしました")
        << "\n";
  }
}

}  // namespace skerrivel::cli
