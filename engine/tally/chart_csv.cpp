// Writing the chart's data as CSV lines.
#include "engine/tally/chart_csv.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

namespace skerrivel {
namespace {

// Builds CSV text in one string, from a time tally or from the largest groups. Both writers pass
// their fields to AppendLine, which quotes each through AppendField, so a comma or line break in a
// value stays inside its field. TimeCountsCsv has to sort and merge its counts first, while
// LargestGroupsCsv writes the groups in the order it is given. Fields travel as views, so the
// strings behind them must live until their line is appended.
void AppendField(std::string& out, std::string_view value) {
  out += '"';
  for (const char c : value) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
}

template <typename Fields>
void AppendLine(std::string& out, const Fields& fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first)
      out += ',';
    first = false;
    AppendField(out, field);
  }
  out += "\r\n";
}

using ThreeFields = std::array<std::string_view, 3>;

constexpr std::string_view kCountTitle = "count";

}  // namespace

std::string TimeCountsCsv(const TimeTally& tally, TimeUnit unit, std::string_view timeTitle,
                          std::string_view groupTitle) {
  const std::vector<TimeTally::GroupId> byCount = tally.GroupsByCount();
  // The inverse of byCount, indexed by group: byCount 2, 0, 1 gives group 2 rank 0, group 0 rank 1
  // and group 1 rank 2.
  std::vector<std::size_t> rank(tally.GroupCount());
  for (std::size_t i = 0; i < byCount.size(); ++i)
    rank[byCount[i]] = i;
  struct Line {
    std::int64_t bucket;
    std::size_t rank;
    TimeTally::GroupId group;
    std::uint64_t count;
  };
  std::vector<Line> lines;
  tally.ForEachCount([&](std::int64_t minute, TimeTally::GroupId group, std::uint64_t count) {
    lines.push_back({BucketOfMinute(minute, unit), rank[group], group, count});
  });
  // Brings the entries of one bucket and group next to each other, which the merging below relies
  // on. Entries that compare equal may come in any order, since their counts are added up.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.bucket, a.rank) < std::tie(b.bucket, b.rank);
  });
  std::string out;
  AppendLine(out, ThreeFields{timeTitle, groupTitle, kCountTitle});
  // Minutes of one bucket and group together make one line.
  for (std::size_t i = 0; i < lines.size();) {
    std::uint64_t count = 0;
    std::size_t j = i;
    // Runs j to the end of the entries sharing a bucket and group: two minutes of one hour
    // counting 3 and 4 give one hourly line of 7. j starts at i, so each round moves on by at
    // least one entry.
    for (; j < lines.size() && lines[j].bucket == lines[i].bucket && lines[j].rank == lines[i].rank;
         ++j)
      count += lines[j].count;
    const std::string bucket = BucketText(lines[i].bucket, unit);
    const std::string total = std::to_string(count);
    AppendLine(out, ThreeFields{bucket, tally.GroupValue(lines[i].group), total});
    i = j;
  }
  for (const TimeTally::GroupId group : byCount) {
    if (tally.GroupNotTimes(group) > 0) {
      const std::string total = std::to_string(tally.GroupNotTimes(group));
      AppendLine(out, ThreeFields{std::string_view(), tally.GroupValue(group), total});
    }
  }
  return out;
}

std::string LargestGroupsCsv(const LargestGroups& largest, const std::vector<std::string>& titles,
                             std::string_view restLabel) {
  std::string out;
  const auto appendRow = [&](const std::vector<std::string_view>& cells) {
    AppendLine(out, cells);
  };
  // The titles must match the groups' cells in number, or the header and the lines below it differ
  // in width.
  std::vector<std::string_view> header(titles.begin(), titles.end());
  header.push_back(kCountTitle);
  appendRow(header);
  for (const LargeGroup& group : largest.groups) {
    std::vector<std::string_view> cells(group.cells.begin(), group.cells.end());
    // A named string because cells keeps a view of it until appendRow; a temporary would be gone
    // by then.
    const std::string count = std::to_string(group.count);
    cells.push_back(count);
    appendRow(cells);
  }
  if (largest.restGroups > 0) {
    // Padded with empty fields to the header's width: for two titles the line is restLabel, an
    // empty field and the count. Without titles only the count is written.
    std::vector<std::string_view> cells(titles.size(), std::string_view());
    if (!cells.empty())
      cells.front() = restLabel;
    const std::string count = std::to_string(largest.restCount);
    cells.push_back(count);
    appendRow(cells);
  }
  return out;
}

}  // namespace skerrivel
