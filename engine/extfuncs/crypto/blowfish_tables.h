// The initial Blowfish tables (the hexadecimal digits of pi), shared read-only
// by every context.
#pragma once

#include <cstdint>

inline constexpr int kBlowfishPWords = 18;
inline constexpr int kBlowfishSBoxes = 4;
inline constexpr int kBlowfishSBoxWords = 256;

extern const uint32_t kBlowfishInitialP[kBlowfishPWords];
extern const uint32_t kBlowfishInitialS[kBlowfishSBoxes][kBlowfishSBoxWords];
