// Where CryptGenRandom takes its bytes: OpenSSL's generator, unless a test
// installed a source of its own (to fix a salt and compare a whole output
// byte for byte, or to make the call fail).
#pragma once

#include <cstdint>

namespace platform {

// Fills `length` bytes; false fails CryptGenRandom with NTE_FAIL.
using CryptRandomSource = bool (*)(uint8_t* buffer, uint32_t length);

// Installs `source` (null: OpenSSL's generator again) and returns the one
// before. For tests; not to be changed while another thread draws.
CryptRandomSource SetCryptRandomSource(CryptRandomSource source);

}  // namespace platform
