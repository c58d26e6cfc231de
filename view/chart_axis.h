// The chart's axes: the step between count lines, the buckets between two labelled ones, and the
// labels of the time axis with the date and year under them where they change.
#pragma once

#include <cstdint>
#include <string>

#include "engine/time/time_bucket.h"

namespace skerrivel {

// A step of 1, 2 or 5 times a power of ten that draws at most mostLines lines up to largest
// (largest 0 counts as 1).
std::uint64_t CountStep(std::uint64_t largest, int mostLines);

// The buckets from one label to the next: the smallest of the unit's natural steps (5 minutes,
// 6 hours, a week, a quarter...) that leaves at least minGap pixels per label when a bucket is
// bucketWidth pixels wide.
std::int64_t LabelStep(TimeUnit unit, double bucketWidth, double minGap);

// A bucket's label on the axis: "09:15" for minutes and hours, "12-01" for days, "12" for months.
std::string BucketLabel(std::int64_t bucket, TimeUnit unit);
// The line under it: the date for minutes and hours, the year for days and months.
std::string BucketContext(std::int64_t bucket, TimeUnit unit);

}  // namespace skerrivel
