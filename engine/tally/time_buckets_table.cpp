// Replacing times by their buckets, row by row.
#include "engine/tally/time_buckets_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/time/time_bucket.h"

namespace skerrivel {
namespace {

// Rebuilds a table row by row with the times of one column turned into bucket texts. Each row's
// key cells go into one reused ValueSet through SetValue, which cuts values at kValueMax bytes;
// then the time column's value is overwritten, and the set is added with the row's count.
void SetValue(ValueSet& values, KeyIndex key, std::string_view value) {
  const auto k = static_cast<std::size_t>(key.value());
  const std::size_t length = std::min(value.size(), kValueMax);
  // An empty value may have no bytes at all to copy from.
  if (length > 0)
    std::memcpy(values.bytes[k].data(), value.data(), length);
  values.length[k] = length;
}

}  // namespace

TimeBucketsTable WithTimeBuckets(const ResultTable& table, int column, TimeUnit unit,
                                 const TimeReader& reader, std::optional<int> minimumGroupSize) {
  const TableRows rows(table);
  TableFill fill(table);
  TimeBucketsTable result;
  ValueSet values;
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    values.Clear();
    for (int c = 1; c <= rows.KeyColumns(); ++c)
      SetValue(values, rows.KeyOf(c), rows.Cell(row, c));
    const std::uint64_t count = rows.Count(row);
    if (const std::optional<WrittenTime> time = reader.Read(rows.Cell(row, column))) {
      SetValue(values, rows.KeyOf(column),
               BucketText(BucketOfMinute(MinuteOf(time->clock), unit), unit));
    } else {
      SetValue(values, rows.KeyOf(column), {});
      // Counts records, not rows: a group of 5 without a time adds 5.
      result.notTimes += count;
    }
    fill.Add(values, count);
  }
  // Must follow the last row, when the buckets' counts are complete: groups of 3 and 4 falling
  // into one bucket make 7 and pass a minimum of 5, which neither reaches alone.
  fill.ApplyMinimumGroupSize(minimumGroupSize);
  result.table = fill.Take();
  return result;
}

}  // namespace skerrivel
