// A tally's records per bucket of a unit, every bucket from the first counted to the last (empty
// ones too), split into the largest groups and the rest: what the chart of records over time
// draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/tally/time_tally.h"
#include "engine/time/time_bucket.h"

namespace skerrivel {

struct TimeSeries {
  TimeUnit unit = TimeUnit::kMinute;
  std::int64_t firstBucket = 0;
  std::size_t buckets = 0;
  // The layers from the bottom up: the largest groups' values (bytes as the table holds them),
  // then, when restLayer, the other groups together.
  std::vector<std::string> layers;
  bool restLayer = false;
  // buckets × layers, a bucket's layers together.
  std::vector<std::uint64_t> counts;
  // The largest bucket's records, all layers together.
  std::uint64_t largestBucket = 0;
  std::uint64_t times = 0;
  std::uint64_t notTimes = 0;
  ZonesSeen zones;

  std::uint64_t Count(std::size_t bucket, std::size_t layer) const {
    return counts[bucket * layers.size() + layer];
  }
  std::uint64_t BucketTotal(std::size_t bucket) const;
};

// Groups a series shows apart, the rest forming one more layer.
inline constexpr std::size_t kSeriesLayers = 5;

// How many buckets of the unit the tally's times span, first to last; 0 without times.
std::uint64_t BucketsSpanned(const TimeTally& tally, TimeUnit unit);
// The finest unit whose buckets number at most mostBuckets (the month when none does).
TimeUnit AutomaticUnit(const TimeTally& tally, std::uint64_t mostBuckets);
// The series at unit; nullopt when it would take more than mostBuckets buckets.
std::optional<TimeSeries> MakeTimeSeries(const TimeTally& tally, TimeUnit unit,
                                         std::uint64_t mostBuckets);

}  // namespace skerrivel
