// The provider's RSA key blobs (PUBLICKEYBLOB, PRIVATEKEYBLOB) in the Windows
// layout that wincrypt.h describes, and their reading with every check that
// lets a garbled blob (a wrong pass phrase) fail instead of import.
#pragma once

#include <cstdint>

#include "platform/crypto/openssl_handles.h"
#include "platform/crypto/secure_wipe.h"
#include "platform/crypto/wincrypt.h"

namespace platform {

// The length of a blob of `blob_type` for a key of `bits` bits.
uint32_t RsaBlobLength(int bits, uint32_t blob_type);

// The blob of `key` (PRIVATEKEYBLOB needs its private part) under the
// algorithm id `algorithm`; false when the key does not fit the layout.
bool WriteRsaBlob(const EVP_PKEY* key, uint32_t blob_type, ALG_ID algorithm, SecretBytes& blob);

struct RsaBlobKey {
  PKeyPtr key;
  ALG_ID algorithm = 0;
  bool has_private = false;
};

// The key of a blob; false for anything but a whole, consistent blob of 384
// to 16384 bits (private keys are checked pairwise).
bool ReadRsaBlob(const uint8_t* blob, uint32_t length, RsaBlobKey& result);

}  // namespace platform
