// Summing partial reports through the table's own merge of tables filled apart.
#include "engine/partial/partial_sum.h"

#include <iterator>
#include <utility>

#include "engine/partial/partial_lines.h"

namespace skerrivel {

std::optional<MakingDifference> DifferenceBetween(const PartialMaking& first,
                                                  const PartialMaking& other) {
  const std::vector<std::string> a = MakingLines(first);
  const std::vector<std::string> b = MakingLines(other);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i])
      return MakingDifference{a[i], b[i]};
  }
  return std::nullopt;
}

PartialReport SumPartialReports(std::vector<PartialReport> reports) {
  PartialReport sum;
  sum.making = reports.front().making;
  sum.groups = TableFor(sum.making);
  for (PartialReport& report : reports) {
    sum.groups.AppendRecordsOf(std::move(report.groups));
    sum.sources.insert(sum.sources.end(), std::make_move_iterator(report.sources.begin()),
                       std::make_move_iterator(report.sources.end()));
  }
  return sum;
}

}  // namespace skerrivel
