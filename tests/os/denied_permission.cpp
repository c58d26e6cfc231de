// Taking a permission away one way or the other.
#include "tests/os/denied_permission.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>

namespace skerrivel::testing {

namespace fs = std::filesystem;

std::vector<DenialWay> DenialWays() {
  if (::geteuid() == 0)
    return {DenialWay::kThroughTheSeam};
  return {DenialWay::kThroughTheSeam, DenialWay::kByMode};
}

const char* NameOf(DenialWay way) {
  return way == DenialWay::kThroughTheSeam ? "denied through the seam" : "denied by the mode";
}

DeniedPermission::DeniedPermission(DenialWay way, const CallScript& script, const fs::path& path,
                                   fs::perms mode) {
  // Only one of the two members is set on either way: calls_ here, or path_ and previous_ below.
  // The destructor goes by previous_ alone, which stays unknown on this way.
  if (way == DenialWay::kThroughTheSeam) {
    calls_.emplace(script);
    return;
  }
  path_ = path;
  // The old mode is read before the new one is set; the other order would save the denied mode.
  previous_ = fs::status(path).permissions();
  fs::permissions(path, mode);
}

DeniedPermission::~DeniedPermission() {
  if (previous_ != fs::perms::unknown) {
    std::error_code error;
    // The overload with an error_code is used because an exception leaving a destructor would end
    // the program.
    fs::permissions(path_, previous_, error);
    EXPECT_FALSE(error) << path_ << ": " << error.message();
  }
}

}  // namespace skerrivel::testing
