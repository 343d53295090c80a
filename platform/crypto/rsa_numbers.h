// An RSA key as its numbers, and back: what key generation assembles and the
// key blobs carry.
#pragma once

#include "platform/crypto/openssl_handles.h"

namespace platform {

struct RsaNumbers {
  BigNumPtr n, e;
  // The private part; all null for a public key.
  BigNumPtr d, p, q, dp, dq, qinv;

  bool HasPrivate() const { return d != nullptr; }
};

// The key of `numbers` (a key pair when the private part is there); null
// when OpenSSL refuses them. The numbers are not checked against each other.
PKeyPtr RsaKeyFromNumbers(const RsaNumbers& numbers);

// The numbers of an RSA key; false when it is no RSA key. The private part
// stays null for a public key.
bool RsaKeyNumbers(const EVP_PKEY* key, RsaNumbers& numbers);

}  // namespace platform
