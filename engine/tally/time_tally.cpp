// Counting rows by minute and group, and merging the counts of parts.
#include "engine/tally/time_tally.h"

#include <algorithm>
#include <numeric>

#include "engine/core/sort_tasks.h"
#include "engine/time/time_bucket.h"

namespace skerrivel {
namespace {

// Rows a thread counts at a time: a few milliseconds of work.
constexpr std::size_t kSliceRows = 1 << 16;

}  // namespace

void ZonesSeen::Add(std::optional<int> written) {
  if (!written) {
    withoutZone = true;
    return;
  }
  if (withZone && *written != zone)
    several = true;
  withZone = true;
  zone = *written;
}

void ZonesSeen::Add(const ZonesSeen& other) {
  withoutZone = withoutZone || other.withoutZone;
  several = several || other.several || (withZone && other.withZone && zone != other.zone);
  if (other.withZone) {
    withZone = true;
    zone = other.zone;
  }
}

TimeTally::GroupId TimeTally::Group(std::string_view value) {
  if (const auto found = ids_.find(value); found != ids_.end())
    return found->second;
  const auto id = static_cast<GroupId>(values_.size());
  values_.emplace_back(value);
  ids_.emplace(values_.back(), id);
  groupTimes_.push_back(0);
  groupNotTimes_.push_back(0);
  return id;
}

void TimeTally::AddTime(std::int64_t minute, GroupId group, std::uint64_t count) {
  if (count == 0)
    return;
  cells_[Cell{minute, group}] += count;
  if (times_ == 0) {
    firstMinute_ = minute;
    lastMinute_ = minute;
  } else {
    firstMinute_ = std::min(firstMinute_, minute);
    lastMinute_ = std::max(lastMinute_, minute);
  }
  times_ += count;
  groupTimes_[group] += count;
}

void TimeTally::AddNotTime(GroupId group, std::uint64_t count) {
  notTimes_ += count;
  groupNotTimes_[group] += count;
}

void TimeTally::Merge(const TimeTally& other) {
  std::vector<GroupId> ids(other.values_.size());
  for (GroupId g = 0; g < other.values_.size(); ++g)
    ids[g] = Group(other.values_[g]);
  for (const auto& [cell, count] : other.cells_)
    AddTime(cell.minute, ids[cell.group], count);
  for (GroupId g = 0; g < other.values_.size(); ++g)
    AddNotTime(ids[g], other.groupNotTimes_[g]);
  zones_.Add(other.zones_);
}

std::vector<TimeTally::GroupId> TimeTally::GroupsByCount() const {
  std::vector<GroupId> groups(values_.size());
  std::iota(groups.begin(), groups.end(), GroupId{0});
  std::stable_sort(groups.begin(), groups.end(),
                   [&](GroupId a, GroupId b) { return groupTimes_[a] > groupTimes_[b]; });
  return groups;
}

void TallyRows(const TableRows& rows, const TimeColumns& columns, const TimeReader& reader,
               std::size_t begin, std::size_t end, TimeTally& tally) {
  // Records of one minute and one group come in runs (a log's lines in time order): a run is
  // added once, and a group value like the last one is not looked up again.
  std::optional<std::int64_t> runMinute;
  TimeTally::GroupId runGroup = 0;
  std::uint64_t runCount = 0;
  std::string_view lastValue;
  bool lastKnown = !columns.split;
  TimeTally::GroupId lastGroup = lastKnown ? tally.Group({}) : 0;
  ZonesSeen zones;
  for (std::size_t row = begin; row < end; ++row) {
    // A sorted list's rows lie anywhere: where a row's cells are is asked for first, then they.
    rows.Prefetch(row + 16, false);
    rows.Prefetch(row + 8, true);
    TimeTally::GroupId group = lastGroup;
    if (columns.split) {
      // Values that look the same are one group, and the chart names it as it looks.
      const std::string_view value = rows.ComparedCell(row, *columns.split);
      if (!lastKnown || value != lastValue) {
        group = tally.Group(value);
        lastValue = value;
        lastGroup = group;
        lastKnown = true;
      }
    }
    const std::uint64_t count = rows.Count(row);
    const std::optional<WrittenTime> time = reader.Read(rows.Cell(row, columns.time));
    if (!time) {
      tally.AddNotTime(group, count);
      continue;
    }
    zones.Add(time->zoneMinutes);
    const std::int64_t minute = MinuteOf(time->clock);
    if (runMinute == minute && runGroup == group) {
      runCount += count;
      continue;
    }
    if (runMinute)
      tally.AddTime(*runMinute, runGroup, runCount);
    runMinute = minute;
    runGroup = group;
    runCount = count;
  }
  if (runMinute)
    tally.AddTime(*runMinute, runGroup, runCount);
  tally.AddZones(zones);
}

std::optional<TimeTally> TallyTimes(const TableRows& rows, const TimeColumns& columns,
                                    const TimeReader& reader, bool spread,
                                    const std::function<bool()>& keepGoing) {
  const std::size_t count = rows.RowCount();
  const std::size_t slices = std::max<std::size_t>(1, (count + kSliceRows - 1) / kSliceRows);
  // A tally per thread over a stretch of its own, merged in order, so that groups keep the order
  // they first came in: merging costs as much as a tally has cells, and a tally per slice of a
  // sorted list, whose minutes come in any order, would hold nearly all of them each.
  const std::size_t parts = spread ? std::min(slices, SortWorkers()) : 1;
  std::vector<TimeTally> tallies(parts);
  const KeepGoing goOn = [&] { return !keepGoing || keepGoing(); };
  const auto countPart = [&](std::size_t part, const KeepGoing& partGoesOn) {
    const std::size_t first = slices * part / parts;
    const std::size_t last = slices * (part + 1) / parts;
    for (std::size_t slice = first; slice < last; ++slice) {
      if (partGoesOn && !partGoesOn())
        return false;
      const std::size_t begin = slice * kSliceRows;
      TallyRows(rows, columns, reader, begin, std::min(count, begin + kSliceRows), tallies[part]);
    }
    return true;
  };
  if (parts > 1) {
    if (!RunSortTasks(parts, goOn, countPart))
      return std::nullopt;
  } else if (!countPart(0, goOn)) {
    return std::nullopt;
  }
  TimeTally tally = std::move(tallies.front());
  for (std::size_t part = 1; part < parts; ++part) {
    if (!goOn())
      return std::nullopt;
    tally.Merge(tallies[part]);
  }
  return tally;
}

}  // namespace skerrivel
