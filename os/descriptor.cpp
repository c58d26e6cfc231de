// Closing a descriptor once.
#include "os/descriptor.h"

#include <cerrno>

#include "os/system_calls.h"

namespace skerrivel::os {

int Descriptor::Close() {
  if (fd_ < 0)
    return 0;
  return Calls().close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace skerrivel::os
