// The outcome of a run: done, cancelled, or the file error that stopped it.
#pragma once

#include <string>
#include <utility>

#include "os/file_error.h"

namespace skerrivel {

// How a run that reads or writes a file (a pick-up, a report) ended.
enum class RunStatus { kDone, kCancelled, kFileError };

struct RunOutcome {
  RunStatus status = RunStatus::kDone;
  FileError error;  // what failed, for kFileError

  static RunOutcome Cancelled() { return {RunStatus::kCancelled, {}}; }
  static RunOutcome Failed(FileError error) { return {RunStatus::kFileError, std::move(error)}; }
  // The message the user reads for a file error; empty for the other outcomes.
  std::string message() const { return FileErrorMessage(error); }
};

}  // namespace skerrivel
