// The one way long work asks whether to go on: a cancel, a closing window or a stopping run says
// no, and the work stops within a few milliseconds of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace skerrivel {

// Asked now and then during long work, every few milliseconds of it at most: true goes on, false
// stops the work. An empty one is never asked, and the work goes on to its end.
using KeepGoing = std::function<bool()>;

// KeepGoing told how far the work has got: done of total (nullopt when the total is not known,
// as for a stream). Answers as KeepGoing does.
using ProgressKeepGoing =
    std::function<bool(std::uint64_t done, std::optional<std::uint64_t> total)>;

// keepGoing's answer, or true when there is no one to ask.
inline bool GoesOn(const KeepGoing& keepGoing) {
  return !keepGoing || keepGoing();
}

}  // namespace skerrivel
