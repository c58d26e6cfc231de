// The status bar's texts while files are followed: the rows, that following is on and when text
// last arrived, and what became of a followed file.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/scan/follower.h"

namespace skerrivel {

// The rows shown, and while grouping the records counted into them; whether following is on, and
// when text last arrived while it was.
QString FollowSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted,
                      bool following,
                      std::optional<std::chrono::system_clock::time_point> textArrived);
// What became of a followed file, named as the user sees it.
QString FollowEventMessage(const FollowEvent& event);

}  // namespace skerrivel
