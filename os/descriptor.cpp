// Closing a descriptor once; how many may be open.
#include "os/descriptor.h"

#include <sys/resource.h>

#include <cerrno>
#include <limits>

#include "os/system_calls.h"

namespace skerrivel::os {

int Descriptor::Close() {
  if (fd_ < 0)
    return 0;
  return Calls().close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

std::size_t DescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<int>::max();
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace skerrivel::os
