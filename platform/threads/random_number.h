// Unpredictable numbers from the kernel's random source, for names that
// others must not guess (temporary files in shared directories).
#pragma once

#include <cstdint>

namespace platform {

// 32 random bits (getrandom; the C++ library's random device where the
// kernel has no getrandom).
uint32_t RandomNumber();

}  // namespace platform
