// Writes a partial report: the text that ReadPartialReports reads back to the same groups.
#pragma once

#include <string>
#include <vector>

#include "engine/partial/partial_report.h"

namespace skerrivel {

// The partial report of groups, a grouped table whose rows still stand in the order the groups
// first appeared (no sort, no minimum group size), made by making, from sources. LF line ends;
// values and names are the bytes they are, quoted.
//
//   skerrivel-partial 1
//   code-page 932 | key N "begin" "end" (x5) | csv STRIP NUMBERS | condition N =|!= "v"... (x5)
//   grouped N...
//   source "host", then its file "path" BYTES RECORDS and unread "path" "reason" lines
//   group COUNT "value"... (one value per grouped key that has a begin string)
//   end GROUPS CRC32   (the CRC-32 of every byte before this line, 8 hex digits)
std::string PartialReportText(const PartialMaking& making,
                              const std::vector<PartialSource>& sources, const ResultTable& groups);

}  // namespace skerrivel
