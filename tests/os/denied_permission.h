// A permission taken away for a test: through the seam, which binds root too (the tests run as
// root in CI), and, where the tests do not run as root, also by a file's real mode, which must
// give the same. A test tries each way of DenialWays().
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "tests/os/scripted_calls.h"

namespace skerrivel::testing {

enum class DenialWay { kThroughTheSeam, kByMode };

// kThroughTheSeam, and kByMode unless the tests run as root, whom modes do not bind.
std::vector<DenialWay> DenialWays();
const char* NameOf(DenialWay way);

// Takes the permission away for the object's life: by following script, or by giving path the
// mode (and its old mode back at the end).
class DeniedPermission {
 public:
  DeniedPermission(DenialWay way, const CallScript& script, const std::filesystem::path& path,
                   std::filesystem::perms mode);
  ~DeniedPermission();
  DeniedPermission(const DeniedPermission&) = delete;
  DeniedPermission& operator=(const DeniedPermission&) = delete;

 private:
  std::optional<ScriptedCalls> calls_;
  std::filesystem::path path_;
  std::filesystem::perms previous_ = std::filesystem::perms::unknown;
};

}  // namespace skerrivel::testing
