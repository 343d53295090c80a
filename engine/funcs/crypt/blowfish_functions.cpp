// blowfish_encrypt and blowfish_decrypt: the engine's Blowfish in CBC mode
// over a value that carries its own clear 8-byte header (the data length and
// the second it was made), which is also the initialisation vector.
#include <cstring>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/crypt/crypt_handlers.h"
#include "platform/crypto/secure_wipe.h"
#include "platform/time/clock.h"

namespace crypt_funcs {
namespace {

constexpr int kHeaderLength = 8;
constexpr int kMinKeyLength = 4;
constexpr int kMaxKeyLength = 56;

void StoreLittle32(uint32_t value, uint8_t* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLittle32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// The key argument, checked; keys `cipher` with it.
void KeyCipher(Blowfish& cipher, const ZenItem& argument, const char* function) {
  const DataBytes key = DataOf(argument);
  if (key.length < kMinKeyLength || key.length > kMaxKeyLength) RaiseFor('W', 23, function);
  cipher.SetKey(key.data, key.length);
}

}  // namespace

bool BlowfishEncrypt(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::blowfish_encrypt");
  Blowfish cipher;
  KeyCipher(cipher, arguments[1], "crypt::blowfish_encrypt");
  const DataBytes data = DataOf(arguments[0]);
  const int total = kHeaderLength + Blowfish::PaddedLength(data.length);
  result.SetBinary(nullptr, total);
  uint8_t* buffer = result.GetBinaryBuffer();
  std::memset(buffer, 0, static_cast<size_t>(total));
  StoreLittle32(static_cast<uint32_t>(data.length), buffer);
  StoreLittle32(static_cast<uint32_t>(platform::CurrentClock().NowSeconds()), buffer + 4);
  cipher.SetIV(buffer, kHeaderLength);
  if (data.length > 0) {
    std::memcpy(buffer + kHeaderLength, data.data, static_cast<size_t>(data.length));
    cipher.Encrypt(buffer + kHeaderLength, buffer + kHeaderLength, data.length);
  }
  return true;
}

// A stated length beyond the decrypted bytes marks a damaged value (or one
// decrypted with another key's header): W026 rather than a short result.
bool BlowfishDecrypt(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::blowfish_decrypt");
  Blowfish cipher;
  KeyCipher(cipher, arguments[1], "crypt::blowfish_decrypt");
  const DataBytes data = DataOf(arguments[0]);
  if (data.length < kHeaderLength || data.length % 8 != 0) RaiseFor('W', 26, "crypt::blowfish_decrypt");
  const int body = data.length - kHeaderLength;
  const uint32_t stated = LoadLittle32(data.data);
  if (stated > static_cast<uint32_t>(body)) RaiseFor('W', 26, "crypt::blowfish_decrypt");
  platform::SecretBytes plain(data.data + kHeaderLength, static_cast<size_t>(body));
  cipher.SetIV(data.data, kHeaderLength);
  if (body > 0) cipher.Decrypt(plain.data(), plain.data(), body);
  result.SetBinary(plain.data(), static_cast<int>(stated));
  return true;
}

}  // namespace crypt_funcs
