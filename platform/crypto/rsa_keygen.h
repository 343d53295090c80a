// RSA key pairs of the provider's sizes: 384 to 16384 bits, exponent 65537.
#pragma once

#include "platform/crypto/openssl_handles.h"

namespace platform {

inline constexpr int kRsaMinBits = 384;
inline constexpr int kRsaMaxBits = 16384;

// A new key pair whose modulus has exactly `bits` bits (a multiple of 8 in
// the range above); null when generation fails. OpenSSL generates 512 bits
// and more; below that it refuses, so the key is assembled from two primes.
PKeyPtr GenerateRsaKeyPair(int bits);

}  // namespace platform
