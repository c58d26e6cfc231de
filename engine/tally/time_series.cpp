// Series from tallies.
#include "engine/tally/time_series.h"

#include <algorithm>

namespace skerrivel {

// Turns a tally's minute counts into a dense grid of buckets by layers. MakeTimeSeries checks the
// span against the limit before allocating, ranks groups into layers, then adds each tally cell to
// its slot. BucketTotal sums one bucket's layers, so the largest bucket is found only after the
// grid is filled.
std::uint64_t TimeSeries::BucketTotal(std::size_t bucket) const {
  std::uint64_t total = 0;
  for (std::size_t layer = 0; layer < layers.size(); ++layer)
    total += Count(bucket, layer);
  return total;
}

std::uint64_t BucketsSpanned(const TimeTally& tally, TimeUnit unit) {
  if (tally.times() == 0)
    return 0;
  // Both ends count: first bucket 10 and last bucket 12 span 3.
  return static_cast<std::uint64_t>(BucketOfMinute(tally.lastMinute(), unit) -
                                    BucketOfMinute(tally.firstMinute(), unit)) +
         1;
}

TimeUnit AutomaticUnit(const TimeTally& tally, std::uint64_t mostBuckets) {
  for (const TimeUnit unit : kTimeUnits) {
    if (BucketsSpanned(tally, unit) <= mostBuckets)
      return unit;
  }
  // Months may still exceed mostBuckets; MakeTimeSeries then returns nullopt.
  return TimeUnit::kMonth;
}

std::optional<TimeSeries> MakeTimeSeries(const TimeTally& tally, TimeUnit unit,
                                         std::uint64_t mostBuckets) {
  const std::uint64_t spanned = BucketsSpanned(tally, unit);
  if (spanned > mostBuckets)
    return std::nullopt;
  TimeSeries series;
  series.unit = unit;
  series.buckets = static_cast<std::size_t>(spanned);
  series.firstBucket = BucketOfMinute(tally.firstMinute(), unit);
  series.times = tally.times();
  series.notTimes = tally.notTimes();
  series.zones = tally.zones();

  // A group whose records all lack a time has no layer.
  std::vector<TimeTally::GroupId> groups = tally.GroupsByCount();
  // GroupsByCount sorts descending, so groups without times are all at the tail.
  while (!groups.empty() && tally.GroupTimes(groups.back()) == 0)
    groups.pop_back();
  const std::size_t shown = std::min(groups.size(), kSeriesLayers);
  // Every group starts at the rest layer's index: with 7 timed groups, the top five get 0 to 4 and
  // the other two share 5.
  std::vector<std::size_t> layerOf(tally.GroupCount(), shown);
  for (std::size_t i = 0; i < shown; ++i) {
    layerOf[groups[i]] = i;
    series.layers.emplace_back(tally.GroupValue(groups[i]));
  }
  series.restLayer = groups.size() > shown;
  if (series.restLayer)
    series.layers.emplace_back();
  // Read after the rest layer is added, because Count uses the same row width.
  const std::size_t layers = series.layers.size();
  series.counts.assign(series.buckets * layers, 0);
  tally.ForEachCount([&](std::int64_t minute, TimeTally::GroupId group, std::uint64_t count) {
    const auto bucket = static_cast<std::size_t>(BucketOfMinute(minute, unit) - series.firstBucket);
    series.counts[bucket * layers + layerOf[group]] += count;
  });
  for (std::size_t bucket = 0; bucket < series.buckets; ++bucket)
    series.largestBucket = std::max(series.largestBucket, series.BucketTotal(bucket));
  return series;
}

}  // namespace skerrivel
