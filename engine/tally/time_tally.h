// Records counted by the minute their time falls in and by their group, the value of the key the
// counts are split by; records whose value is no time are counted apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/tally/table_access.h"
#include "engine/time/time_reader.h"

namespace skerrivel {

// Which key columns a tally reads: the times, and the values the counts are split by (none: one
// group, whose value is empty).
struct TimeColumns {
  int time = 1;
  std::optional<int> split;

  friend bool operator==(const TimeColumns&, const TimeColumns&) = default;
};

// The zones the times were written with.
struct ZonesSeen {
  bool withZone = false;
  bool withoutZone = false;
  bool several = false;  // more than one zone among those written
  int zone = 0;          // the zone, while withZone and not several

  // One zone and no time without one: the zone the chart names.
  std::optional<int> OnlyZone() const {
    if (withZone && !withoutZone && !several)
      return zone;
    return std::nullopt;
  }
  void Add(std::optional<int> written);
  void Add(const ZonesSeen& other);
};

// Not thread-safe; a tally of a part of the rows is merged into another.
class TimeTally {
 public:
  using GroupId = std::uint32_t;

  // The id of a group's value, given in the order values first came.
  GroupId Group(std::string_view value);
  void AddTime(std::int64_t minute, GroupId group, std::uint64_t count);
  void AddNotTime(GroupId group, std::uint64_t count);
  void AddZones(const ZonesSeen& zones) { zones_.Add(zones); }
  // Adds other's counts, as if its records had come after these.
  void Merge(const TimeTally& other);

  // Records whose value is a time; records whose value is none.
  std::uint64_t times() const { return times_; }
  std::uint64_t notTimes() const { return notTimes_; }
  // The first and last minute counted; meaningless while times() is 0.
  std::int64_t firstMinute() const { return firstMinute_; }
  std::int64_t lastMinute() const { return lastMinute_; }
  const ZonesSeen& zones() const { return zones_; }

  std::size_t GroupCount() const { return values_.size(); }
  std::string_view GroupValue(GroupId group) const { return values_[group]; }
  std::uint64_t GroupTimes(GroupId group) const { return groupTimes_[group]; }
  std::uint64_t GroupNotTimes(GroupId group) const { return groupNotTimes_[group]; }
  // The groups from the most counted (times) to the least, ties in the order they first came.
  std::vector<GroupId> GroupsByCount() const;

  // Calls visit(minute, group, count) for every minute and group that counted records, in no
  // particular order.
  template <typename Visit>
  void ForEachCount(const Visit& visit) const {
    for (const auto& [cell, count] : cells_)
      visit(cell.minute, cell.group, count);
  }

 private:
  struct Cell {
    std::int64_t minute;
    GroupId group;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct CellHash {
    std::size_t operator()(const Cell& cell) const {
      const auto mixed = static_cast<std::uint64_t>(cell.minute) * 0x9E3779B97F4A7C15ull ^
                         (std::uint64_t{cell.group} << 32 | cell.group);
      return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }
  };
  struct ValueHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view value) const {
      return std::hash<std::string_view>{}(value);
    }
  };

  std::unordered_map<Cell, std::uint64_t, CellHash> cells_;
  std::vector<std::string> values_;
  std::unordered_map<std::string, GroupId, ValueHash, std::equal_to<>> ids_;
  std::vector<std::uint64_t> groupTimes_;
  std::vector<std::uint64_t> groupNotTimes_;
  std::uint64_t times_ = 0;
  std::uint64_t notTimes_ = 0;
  std::int64_t firstMinute_ = 0;
  std::int64_t lastMinute_ = 0;
  ZonesSeen zones_;
};

// Counts the rows [begin, end) into tally.
void TallyRows(const TableRows& rows, const TimeColumns& columns, const TimeReader& reader,
               std::size_t begin, std::size_t end, TimeTally& tally);

// Counts every row; spread over a few threads when spread, else on this one. keepGoing (when
// given) is asked on this thread every few milliseconds of work; nullopt once it said no.
std::optional<TimeTally> TallyTimes(const TableRows& rows, const TimeColumns& columns,
                                    const TimeReader& reader, bool spread,
                                    const std::function<bool()>& keepGoing = {});

}  // namespace skerrivel
