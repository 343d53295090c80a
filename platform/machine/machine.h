// The machine the program runs on.
#pragma once

namespace platform {

// Whether the kernel reports an x86_64 (AMD64) machine, whatever the program
// itself was built for.
bool IsX86_64Machine();

}  // namespace platform
