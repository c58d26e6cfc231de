// Reads partial reports back: every line checked, the groups counted into a table as the run's
// table counted them, the checksum and the group count compared with the end line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/partial/partial_report.h"

namespace skerrivel {

enum class PartialFault {
  kNone,
  kNotAPartial,      // the text does not begin as a partial report does
  kOtherVersion,     // a format version this program does not read: found holds it
  kMalformedLine,    // line is not the line expected there: expected names it
  kCutShort,         // the text ends before the partial's end line
  kGroupCountWrong,  // the end line counts found groups, expected were read
  kChecksumWrong,    // the bytes before the end line are not those it was written for
  kRepeatedGroup,    // line's group is one an earlier line already counted
  kMakingDiffers,    // summed: line is found, where the first partial's is expected
};

struct PartialDamage {
  PartialFault fault = PartialFault::kNone;
  std::size_t line = 0;  // 1-based, counted over the whole text
  std::string expected;
  std::string found;

  // true when something is wrong.
  explicit operator bool() const { return fault != PartialFault::kNone; }
};

struct PartialReading {
  // The partials the text holds one after the other (as GNU parallel writes the output of several
  // hosts), complete and checked; those before the damage when there is some.
  std::vector<PartialReport> reports;
  PartialDamage damage;
};

// The sum of partials read one text after another (--merge over many partials): every group
// counted straight into one table, in the order read, each partial's making checked against the
// first's before any of its groups is counted.
struct PartialSum {
  std::optional<PartialMaking> making;  // the first partial's
  ResultTable groups;
  // For telling a group a partial repeats: the number (from 1) of the last partial that counted
  // into each row, and the forms of the group that partial counted (GroupForm in the reader).
  std::vector<std::uint32_t> partialOfRow;
  std::vector<std::uint32_t> formsOfRow;
  std::uint32_t partialsRead = 0;
};

// Reads every partial report in text. Lines may be led by a tag and a tab, the same on every line
// of one partial (GNU parallel's --tag): the tag is taken off, and kept in the report. With sum,
// the groups are counted into it instead of each report's own table, which stays without
// columns; after damage the sum holds part of the text's groups, fit only to be thrown away.
PartialReading ReadPartialReports(std::string_view text, PartialSum* sum = nullptr);

// Whether text begins as a partial report does, tagged or not, of whatever version.
bool LooksLikePartialReport(std::string_view text);

}  // namespace skerrivel
