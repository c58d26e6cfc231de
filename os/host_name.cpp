// The host name, for telling where a partial report was made.
#include "os/host_name.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace skerrivel::os {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0)
    return {};
  return std::string(name, ::strnlen(name, sizeof name));
}

}  // namespace skerrivel::os
