// A test's check that a file operation succeeded, showing the message the user would read if not.
#pragma once

#include <gtest/gtest.h>

#include "os/file_error.h"

namespace skerrivel::testing {

inline ::testing::AssertionResult Succeeded(const FileError& error) {
  if (!error)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << FileErrorMessage(error) << " (errno " << error.errnoValue << ")";
}

}  // namespace skerrivel::testing
