// raw_rsa: the bare RSA public operation data^E mod N on big-endian numbers,
// over mbed TLS. The key bounds are the ones stored keys were made for (N of
// 128 to 4096 bits, E of 2 to 64 bits, both odd); the library itself would
// take more, so they are checked here first.
#include <mbedtls/bignum.h>
#include <mbedtls/rsa.h>

#include <vector>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/crypt/crypt_handlers.h"
#include "engine/funcs/registry/coded_errors.h"

namespace crypt_funcs {
namespace {

constexpr size_t kMinModulusBits = 128;
constexpr size_t kMaxModulusBits = 4096;
constexpr size_t kMinExponentBits = 2;
constexpr size_t kMaxExponentBits = 64;

// The library's context and numbers, freed when the call ends, before any
// result is set or error raised.
class RawRsaKey {
 public:
  RawRsaKey() {
    mbedtls_rsa_init(&context_, MBEDTLS_RSA_PKCS_V15, 0);
    mbedtls_mpi_init(&modulus_);
    mbedtls_mpi_init(&exponent_);
  }
  ~RawRsaKey() { Free(); }
  RawRsaKey(const RawRsaKey&) = delete;
  RawRsaKey& operator=(const RawRsaKey&) = delete;

  // False when the numbers are out of bounds or the library refuses the key.
  bool Load(const ZenItem& modulus, const ZenItem& exponent) {
    if (mbedtls_mpi_read_binary(&modulus_, modulus.GetBinaryData(), static_cast<size_t>(modulus.GetBinaryLength())) != 0 ||
        mbedtls_mpi_read_binary(&exponent_, exponent.GetBinaryData(),
                                static_cast<size_t>(exponent.GetBinaryLength())) != 0) {
      return false;
    }
    const size_t modulus_bits = mbedtls_mpi_bitlen(&modulus_);
    const size_t exponent_bits = mbedtls_mpi_bitlen(&exponent_);
    if (modulus_bits < kMinModulusBits || modulus_bits > kMaxModulusBits || exponent_bits < kMinExponentBits ||
        exponent_bits > kMaxExponentBits || mbedtls_mpi_get_bit(&modulus_, 0) != 1 ||
        mbedtls_mpi_get_bit(&exponent_, 0) != 1) {
      return false;
    }
    return mbedtls_rsa_import(&context_, &modulus_, nullptr, nullptr, nullptr, &exponent_) == 0 &&
           mbedtls_rsa_complete(&context_) == 0 && mbedtls_rsa_check_pubkey(&context_) == 0;
  }
  size_t Length() const { return mbedtls_rsa_get_len(&context_); }
  int Public(const unsigned char* input, unsigned char* output) {
    return mbedtls_rsa_public(&context_, input, output);
  }
  void Free() {
    if (freed_) return;
    mbedtls_mpi_free(&exponent_);
    mbedtls_mpi_free(&modulus_);
    mbedtls_rsa_free(&context_);
    freed_ = true;
  }

 private:
  mbedtls_rsa_context context_;
  mbedtls_mpi modulus_;
  mbedtls_mpi exponent_;
  bool freed_ = false;
};

}  // namespace

bool RawRsa(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::raw_rsa");
  RawRsaKey key;
  if (!key.Load(arguments[1], arguments[2])) {
    key.Free();
    RaiseFor('W', 23, "crypt::raw_rsa");
  }
  const size_t key_length = key.Length();
  const ZenItem& data = arguments[0];
  const int data_length = data.GetBinaryLength();
  if (static_cast<size_t>(data_length) != key_length) {
    key.Free();
    RaiseCoded('W', 27, {{"func", GStr("crypt::raw_rsa")},
                         {"datalen", GStr::Format("%d", data_length)},
                         {"keylen", GStr::Format("%d", static_cast<int>(key_length))}});
  }
  std::vector<unsigned char> output(key_length);
  const int failure = key.Public(data.GetBinaryData(), output.data());
  key.Free();
  if (failure != 0) {
    RaiseCoded('W', 28, {{"func", GStr("crypt::raw_rsa")}, {"error", GStr::Format("%d", failure)}});
  }
  result.SetBinary(output.data(), static_cast<int>(key_length));
  return true;
}

}  // namespace crypt_funcs
