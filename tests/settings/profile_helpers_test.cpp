// Where kep.ini lies by default, and how numbers held as text are read.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/profile_file.h"

namespace skerrivel {
namespace {

// Checks how text becomes a number and how the default path follows from the environment. The
// numbers run through a table; the path tests set or unset variables through ScopedEnvironment,
// which puts the old state back when its scope ends, since the environment is shared by the whole
// process.
struct NumberCase {
  std::string_view text;
  int expected;
};

// Blanks, one sign and decimal digits are read up to the first other byte, so 0x1F gives 0 and 007
// gives 7. Values out of range stop at the limit: 2147483648 gives INT_MAX.
const NumberCase kNumberCases[] = {
    {"250", 250},
    {"250px", 250},
    {"px250", 0},
    {"", 0},
    {"abc", 0},
    {" \t\n\v\f\r42", 42},
    {"-12x", -12},
    {"+7", 7},
    {"- 5", 0},
    {"--5", 0},
    {"0x1F", 0},
    {"007", 7},
    {"\xEF\xBC\x91", 0},
    {"2147483647", INT_MAX},
    {"2147483648", INT_MAX},
    {"99999999999999999999999999", INT_MAX},
    {"-2147483648", INT_MIN},
    {"-2147483649", INT_MIN},
    {"-99999999999999999999999999", INT_MIN},
};

TEST(ReadLeadingNumber, ReadsLikeAtoiWithoutOverflow) {
  for (const NumberCase& number : kNumberCases) {
    EXPECT_EQ(ReadLeadingNumber(number.text), number.expected) << '"' << number.text << '"';
  }
}

// Sets an environment variable (or unsets it for nullopt) and restores it afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      // Copied before Apply, since setenv may invalidate the pointer from getenv. An unset
      // variable leaves saved_ empty, so the destructor unsets it again.
      saved_ = old;
    }
    Apply(value);
  }
  ~ScopedEnvironment() { Apply(saved_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Not copied, so the name must outlive the object, as a literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(DefaultProfilePath, PrefersXdgConfigHome) {
  const ScopedEnvironment home("HOME", "/home/someone");
  {
    const ScopedEnvironment config("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(DefaultProfilePath(), "/elsewhere/config/skerrivel/kep.ini");
  }
  for (const std::optional<std::string>& ignored :
       {std::optional<std::string>{}, std::optional<std::string>{""},
        std::optional<std::string>{"relative/config"}}) {
    const ScopedEnvironment config("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(DefaultProfilePath(), "/home/someone/.config/skerrivel/kep.ini")
        << "XDG_CONFIG_HOME=" << ignored.value_or("(unset)");
  }
}

TEST(DefaultProfilePath, FallsBackToPasswordEntryWithoutHome) {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr) {
    GTEST_SKIP() << "this user has no password entry";
  }
  // Built first, because a later getpwuid call may overwrite the entry.
  const std::string expected = std::string(entry->pw_dir) + "/.config/skerrivel/kep.ini";
  const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnvironment home("HOME", std::nullopt);
  EXPECT_EQ(DefaultProfilePath(), expected);
}

}  // namespace
}  // namespace skerrivel
