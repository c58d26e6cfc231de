// The name of the machine this runs on, as gethostname(2) gives it.
#pragma once

#include <string>

namespace skerrivel::os {

// Empty when the system gives none.
std::string HostName();

}  // namespace skerrivel::os
