// The data behind the window's chart as CSV: every field quoted (a quote doubled), CR LF line
// ends, values in the bytes of the table's code page, as the CSV report writes them.
#pragma once

#include <string>
#include <string_view>

#include "engine/tally/largest_groups.h"
#include "engine/tally/time_tally.h"
#include "engine/time/time_bucket.h"

namespace skerrivel {

// A header of the titles (timeTitle, groupTitle, "count"), then a line "bucket","group","count"
// for every bucket and group that counted records, buckets in time order and a bucket's groups
// from the most counted overall; last, one line per group for the records whose value is no
// time, with an empty bucket, as the batch command's --time-bucket counts them. The group is
// empty when the counts are not split.
std::string TimeCountsCsv(const TimeTally& tally, TimeUnit unit, std::string_view timeTitle,
                          std::string_view groupTitle);

// A header of the key columns' titles and "count", then a line per group shown, the cells and
// the count; last, when there are more groups, restLabel and the rest's count.
std::string LargestGroupsCsv(const LargestGroups& largest, const std::vector<std::string>& titles,
                             std::string_view restLabel);

}  // namespace skerrivel
