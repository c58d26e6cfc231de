// When files were last written: the year of a syslog line is taken from its file's.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace skerrivel::os {

// The latest modification time among the files at paths; nullopt when none can be asked (no
// paths, or none exists).
std::optional<std::time_t> NewestModificationTime(const std::vector<std::string>& paths);

}  // namespace skerrivel::os
