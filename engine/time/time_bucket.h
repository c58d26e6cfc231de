// Time buckets: the minute, hour, day or month a clock time falls in, as one number, and the text
// of a bucket's start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/time/clock_time.h"

namespace skerrivel {

// From the finest to the coarsest; each bucket of a unit lies wholly inside one of the next.
enum class TimeUnit { kMinute, kHour, kDay, kMonth };
inline constexpr TimeUnit kTimeUnits[] = {TimeUnit::kMinute, TimeUnit::kHour, TimeUnit::kDay,
                                          TimeUnit::kMonth};

// Minutes since 1970-01-01 00:00 of the clock time (negative before); seconds are dropped.
std::int64_t MinuteOf(const ClockTime& time);
// The bucket of the unit that a minute falls in: minutes, hours or days since 1970-01-01, or
// months since January of year 0. Consecutive buckets have consecutive numbers.
std::int64_t BucketOfMinute(std::int64_t minute, TimeUnit unit);
// The clock time a bucket starts at.
ClockTime BucketStart(std::int64_t bucket, TimeUnit unit);
// The start as text: "YYYY-MM-DD HH:MM" for minutes and hours, "YYYY-MM-DD" for days and
// "YYYY-MM" for months. Texts of one unit sort as their buckets do.
std::string BucketText(std::int64_t bucket, TimeUnit unit);

// "minute", "hour", "day", "month" as the batch command names them.
std::optional<TimeUnit> TimeUnitNamed(std::string_view name);
std::string_view TimeUnitName(TimeUnit unit);

}  // namespace skerrivel
