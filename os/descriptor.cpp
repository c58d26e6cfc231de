// Closing a descriptor once.
#include "os/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace skerrivel::os {

int Descriptor::Close() {
  if (fd_ < 0)
    return 0;
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace skerrivel::os
