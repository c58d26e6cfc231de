// A partial report in memory: the groups of a grouped run, in the order they first appeared and
// with no minimum group size or sort applied, with what made them and where they came from, so
// that the partials of runs over different files sum to exactly one run over all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/report/csv_report.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/table/result_table.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// The version a reader takes and a writer writes: the first line of every partial report.
inline constexpr int kPartialFormatVersion = 1;

// Everything that shapes a partial's groups and the report written from them: two partials sum
// only when these agree.
struct PartialMaking {
  CodePage codePage;
  Rule rule;                    // startMarker is not part of it: the scan never reads it
  SearchConditions conditions;  // minGroup unused: no minimum is applied to a partial
  CsvOptions csv;
};

// A file a run read: its name as given, its bytes and the records found in it (before the
// conditions).
struct ReadFileEntry {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t records = 0;
};

// A file a run could not read, and why, in the words of the run that tried.
struct UnreadFileEntry {
  std::string path;
  std::string reason;
};

// One run's inputs: the host it ran on, the files it read and those it could not.
struct PartialSource {
  std::string host;
  std::vector<ReadFileEntry> files;
  std::vector<UnreadFileEntry> unread;
};

struct PartialReport {
  PartialMaking making;
  std::vector<PartialSource> sources;  // one per run summed into it, in the order summed
  ResultTable groups;                  // grouped, rows in the order the groups first appeared
  // The tag that led each of its lines (GNU parallel's --tag), when they had one.
  std::string tag;
};

// An empty table with the columns of a run of this making.
ResultTable TableFor(const PartialMaking& making);

}  // namespace skerrivel
