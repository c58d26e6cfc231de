// A test fixture that gives each test a fresh scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/kit/scratch_folder.h"

namespace skerrivel::testing {

// Gives each test its own folder, since GoogleTest builds a new fixture object per test, with
// shorthands for the file helpers.
class ScratchFolderTest : public ::testing::Test {
 protected:
  const std::filesystem::path& folder() const { return scratch_.path(); }
  std::string Listing() const { return scratch_.Listing(); }

  static void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    // The member hides the free function of the same name, hence the qualifier. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(testing::WriteBytes(path, bytes)) << path;
  }
  static std::string ReadBytes(const std::filesystem::path& path) {
    return testing::ReadBytes(path);
  }
  static bool RunningAsRoot() { return ::geteuid() == 0; }

 private:
  ScratchFolder scratch_;
};

}  // namespace skerrivel::testing
