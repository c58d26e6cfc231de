// Partial and merged reports opened in the window: told from logs by their first line, and their
// groups read into one table as a grouped run would have filled it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/partial/partial_reader.h"

namespace skerrivel {

enum class OpenedKind { kLogs, kPartialReports, kMixed };

// Whether the files are all partial reports, all something else (logs, read with the rule), or
// some of each. A file that cannot be read counts as a log: the run names it.
OpenedKind KindOfOpened(const std::vector<std::string>& paths);

// The partials' sum, or the message that says which file could not be summed and why.
struct PartialsOpened {
  PartialSum sum;
  std::uint64_t records = 0;  // the records its groups count
  // The files the partials say could not be read, one a line, host and reason with each.
  QString unreadFiles;
  QString failure;  // empty when read
};

// Reads the files, in the order given, into one sum, on whatever thread calls it.
PartialsOpened ReadOpenedPartials(const std::vector<std::string>& paths);

}  // namespace skerrivel
