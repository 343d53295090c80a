// The SHA-256 compression function over whole 64-byte blocks: with the
// processor's SHA extensions where it has them, else in portable C++.
#pragma once

#include <cstddef>
#include <cstdint>

using Sha256BlockFunction = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count) noexcept;
// Null when the processor lacks the SHA extensions.
Sha256BlockFunction Sha256BlocksAccelerated() noexcept;
// The fastest function this processor runs, chosen once.
Sha256BlockFunction Sha256Blocks() noexcept;
