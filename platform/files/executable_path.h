// The full path of the running program (what a service registration starts).
#pragma once

#include <string>

namespace platform {

// Empty, with the last error set, when the path cannot be read.
std::string CurrentExecutablePath();

}  // namespace platform
