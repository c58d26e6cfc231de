// Finding the largest groups in one pass over the counts.
#include "engine/tally/largest_groups.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace skerrivel {

// Walks the rows' counts once, either for their maximum and sum or for the groups with the highest
// counts. FindLargestGroups holds no more than most entries in a heap and copies key cells only
// for the rows left at the end. Row numbers travel with the counts, to settle ties and to find the
// cells.
CountScale ScaleOfCounts(const TableRows& rows) {
  CountScale scale;
  if (!rows.Grouping())
    return scale;
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    const std::uint64_t count = rows.Count(row);
    scale.largest = std::max(scale.largest, count);
    scale.total += count;
  }
  return scale;
}

LargestGroups FindLargestGroups(const TableRows& rows, std::size_t most) {
  LargestGroups found;
  if (!rows.Grouping() || most == 0)
    return found;
  // The smallest of those kept on top: a larger count, or an equal one shown earlier, wins.
  using Entry = std::pair<std::uint64_t, std::size_t>;  // count, row
  // Reversed against the queue's usual order, so the top is the entry to give up first: of (5, row
  // 0), (5, row 3) and (2, row 1) that is row 1, then row 3.
  const auto smaller = [](const Entry& a, const Entry& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(smaller)> kept(smaller);
  std::uint64_t total = 0;
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    const std::uint64_t count = rows.Count(row);
    total += count;
    // With most = 2, counts 5, 3, 3, 7 keep 5 and 3, pass over the second 3, then replace the
    // first with 7.
    if (kept.size() < most) {
      kept.emplace(count, row);
    } else if (count > kept.top().first) {
      kept.pop();
      kept.emplace(count, row);
    }
  }
  std::vector<Entry> largest;
  while (!kept.empty()) {
    largest.push_back(kept.top());
    kept.pop();
  }
  // The heap gave up its smallest first; reversed, equal counts also stand with the earlier row
  // first.
  std::reverse(largest.begin(), largest.end());
  std::uint64_t shown = 0;
  for (const auto& [count, row] : largest) {
    LargeGroup group;
    group.count = count;
    for (int column = 1; column <= rows.KeyColumns(); ++column)
      group.cells.emplace_back(rows.Cell(row, column));
    found.groups.push_back(std::move(group));
    shown += count;
  }
  found.restGroups = rows.RowCount() - found.groups.size();
  found.restCount = total - shown;
  return found;
}

}  // namespace skerrivel
