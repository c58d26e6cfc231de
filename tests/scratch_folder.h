// A fresh folder per test, removed afterwards, with whole-file byte helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace skerrivel::testing {

// Gives a test its own temporary folder and deletes it with all its content at the end. SetUp must
// succeed before folder() means anything, and the helpers work on whole files so that tests can
// compare content in one step.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "skerrivel-test-XXXXXX");
    // mkdtemp replaces the X characters in place, so the pattern holds the real name only after
    // the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken away the owner's rights on the folder, which would block the removal.
    // Errors are ignored, so a failed cleanup does not fail the test.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::filesystem::path& folder() const { return folder_; }

  static void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(out.good()) << path;
  }

  static std::string ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Names left in the folder, so that a leftover temporary file shows up in a failure message.
  std::string Listing() const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      // Each name is followed by a space, so a lone file gives "report.csv " with the space. The
      // order of entries is unspecified, so exact comparison suits a single entry.
      names += entry.path().filename().string() + " ";
    }
    return names;
  }

  static bool RunningAsRoot() { return ::geteuid() == 0; }

 private:
  std::filesystem::path folder_;
};

}  // namespace skerrivel::testing
