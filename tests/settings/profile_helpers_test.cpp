// Where kep.ini lies by default.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "settings/profile_file.h"

namespace skerrivel {
namespace {

// Sets an environment variable (or unsets it for nullopt) and restores it afterwards.
class ScopedEnvironment {
 public:
  // Copies the old value, because the pointer from getenv may not survive the setenv in Apply. If
  // the variable was unset, saved_ stays empty and the destructor unsets it again; an empty string
  // is saved as a value. Only the pointer name is kept, so it must outlive this object.
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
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
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(DefaultProfilePath, PrefersXdgConfigHome) {
  const ScopedEnvironment home("HOME", "/home/someone");
  {
    const ScopedEnvironment config("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(DefaultProfilePath(), "/elsewhere/config/skerrivel/kep.ini");
  }
  // Unset, empty and relative values all count as no setting, and the path falls back to .config
  // under HOME.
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
  // Copied before DefaultProfilePath runs, since getpwuid returns storage that a later call may
  // overwrite.
  const std::string expected = std::string(entry->pw_dir) + "/.config/skerrivel/kep.ini";
  const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  // With both variables unset, only the password entry can supply the home folder.
  const ScopedEnvironment home("HOME", std::nullopt);
  EXPECT_EQ(DefaultProfilePath(), expected);
}

}  // namespace
}  // namespace skerrivel
