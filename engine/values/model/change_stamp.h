// Change stamps: numbers that no two changes of anything in the process
// share, so that "the stamp is still the one I saw" means "unchanged since",
// even for an object freed and made again at the same address. Drawn
// without a lock: each thread takes a block of them at a time.
#pragma once

#include <cstdint>

uint64_t NewChangeStamp();
