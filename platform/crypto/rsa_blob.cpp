/*
 * Converts RSA keys to and from a flat blob: a 20-byte header followed by fixed-width numbers,
 * least significant byte first. Writing takes the key apart into its numbers and appends them
 * through a moving output pointer; reading checks the header and exact length first, then takes
 * the numbers in the same order, tests how they relate and only then builds a key. The order of
 * the numbers is therefore fixed in two places that must change together.
 */
#include "platform/crypto/rsa_blob.h"

#include <cstring>

#include "platform/crypto/rsa_keygen.h"
#include "platform/crypto/rsa_numbers.h"

namespace platform {
namespace {

constexpr uint32_t kHeaderLength = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);  // 20
// The code below addresses header fields by fixed offsets up to 16 and starts the numbers at
// kHeaderLength, so padding in either struct would break the layout.
static_assert(kHeaderLength == 20, "the blob header is packed");

// Both sizes round up: 1024 bits give 128 and 64 bytes, 385 bits give 49 and 25.
uint32_t ModulusBytes(uint32_t bits) { return (bits + 7) / 8; }
uint32_t HalfBytes(uint32_t bits) { return (bits + 15) / 16; }

void PutLittle(uint32_t value, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittle(const uint8_t* in) {
  // The top byte is cast before the shift because, promoted to int, a value of 128 or more would
  // be shifted into the sign bit.
  return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Pads with zeros at the high end, so 65537 in 4 bytes becomes 01 00 01 00. A number too wide for
// its field fails, and the pointer moves only on success.
bool PutNumber(const BigNumPtr& number, uint32_t size, uint8_t*& out) {
  if (BN_num_bytes(number.get()) > static_cast<int>(size)) return false;
  if (BN_bn2lebinpad(number.get(), out, static_cast<int>(size)) != static_cast<int>(size)) return false;
  out += size;
  return true;
}

BigNumPtr GetNumber(const uint8_t*& in, uint32_t size) {
  // No bounds are checked here: the caller must have matched the blob's length first. The pointer
  // advances even when allocation fails, so a caller may read several numbers and test them for
  // null afterwards.
  BigNumPtr number(BN_lebin2bn(in, static_cast<int>(size), BN_secure_new()));
  in += size;
  return number;
}

// (a * b) mod m == 1.
bool InverseModulo(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BN_CTX* context) {
  BigNumPtr product(BN_secure_new());
  // A garbled prime of 1 makes the modulus p - 1 zero, which has to be refused before the
  // reduction.
  return product && !BN_is_zero(m) && BN_mod_mul(product.get(), a, b, m, context) && BN_is_one(product.get());
}

// The private numbers belong together: n = p q, and d, dp, dq and qinv are the
// inverses they must be. This is what tells a blob decrypted with a wrong pass
// phrase from a sound one; the primality tests of OpenSSL's full key check
// would cost a hundred times a signature on every import.
bool PairwiseConsistent(const RsaNumbers& numbers) {
  BigNumContextPtr context(BN_CTX_secure_new());
  BigNumPtr product(BN_secure_new()), p1(BN_secure_new()), q1(BN_secure_new());
  if (!context || !product || !p1 || !q1 || !BN_mul(product.get(), numbers.p.get(), numbers.q.get(), context.get()) ||
      BN_cmp(product.get(), numbers.n.get()) != 0 || !BN_sub(p1.get(), numbers.p.get(), BN_value_one()) ||
      !BN_sub(q1.get(), numbers.q.get(), BN_value_one())) {
    return false;
  }
  // For p = 11, q = 5, e = 3, the values d = 7, dp = 7, dq = 3 and qinv = 9 pass: 3 * 7 = 21 is 1
  // modulo both 10 and 4, 3 * 3 = 9 is 1 modulo 4, and 9 * 5 = 45 is 1 modulo 11.
  const BIGNUM* e = numbers.e.get();
  return InverseModulo(e, numbers.d.get(), p1.get(), context.get()) &&
         InverseModulo(e, numbers.d.get(), q1.get(), context.get()) &&
         InverseModulo(e, numbers.dp.get(), p1.get(), context.get()) &&
         InverseModulo(e, numbers.dq.get(), q1.get(), context.get()) &&
         InverseModulo(numbers.qinv.get(), numbers.q.get(), numbers.p.get(), context.get());
}

}  // namespace

uint32_t RsaBlobLength(int bits, uint32_t blob_type) {
  const uint32_t k = ModulusBytes(bits);
  // For 1024 bits a public blob takes 20 + 128 = 148 bytes and a private one 20 + 256 + 320 = 596.
  return kHeaderLength + (blob_type == PRIVATEKEYBLOB ? 2 * k + 5 * HalfBytes(bits) : k);
}

bool WriteRsaBlob(const EVP_PKEY* key, uint32_t blob_type, ALG_ID algorithm, SecretBytes& blob) {
  RsaNumbers numbers;
  // The header has four bytes for the exponent, so a wider one cannot be represented.
  if (!RsaKeyNumbers(key, numbers) || BN_num_bits(numbers.e.get()) > 32) return false;
  const bool private_blob = blob_type == PRIVATEKEYBLOB;
  if (private_blob && !numbers.HasPrivate()) return false;
  const int bits = EVP_PKEY_get_bits(key);
  const uint32_t k = ModulusBytes(bits);
  const uint32_t h = HalfBytes(bits);
  blob.Resize(RsaBlobLength(bits, blob_type));
  uint8_t* out = blob.data();
  out[0] = static_cast<uint8_t>(blob_type);
  out[1] = CUR_BLOB_VERSION;
  out[2] = out[3] = 0;
  PutLittle(algorithm, out + 4);
  PutLittle(private_blob ? kRsaPrivateMagic : kRsaPublicMagic, out + 8);
  PutLittle(static_cast<uint32_t>(bits), out + 12);
  PutLittle(static_cast<uint32_t>(BN_get_word(numbers.e.get())), out + 16);
  out += kHeaderLength;
  if (!PutNumber(numbers.n, k, out)) return false;
  if (!private_blob) return true;
  // Operands run left to right and each moves the output pointer, so their order is the layout. A
  // key whose primes differ in size fails here once one of them exceeds h bytes.
  return PutNumber(numbers.p, h, out) && PutNumber(numbers.q, h, out) && PutNumber(numbers.dp, h, out) &&
         PutNumber(numbers.dq, h, out) && PutNumber(numbers.qinv, h, out) && PutNumber(numbers.d, k, out);
}

bool ReadRsaBlob(const uint8_t* blob, uint32_t length, RsaBlobKey& result) {
  if (length < kHeaderLength) return false;
  const uint8_t type = blob[0];
  const ALG_ID algorithm = GetLittle(blob + 4);
  const uint32_t magic = GetLittle(blob + 8);
  const uint32_t bits = GetLittle(blob + 12);
  const uint32_t exponent = GetLittle(blob + 16);
  const bool private_blob = type == PRIVATEKEYBLOB;
  // The range test on bits comes before RsaBlobLength, which keeps the cast and the length
  // arithmetic within bounds. The exact length match then guarantees that the GetNumber calls stay
  // inside the blob.
  if ((type != PUBLICKEYBLOB && !private_blob) || blob[1] != CUR_BLOB_VERSION || blob[2] != 0 || blob[3] != 0 ||
      (algorithm != CALG_RSA_KEYX && algorithm != CALG_RSA_SIGN) ||
      magic != (private_blob ? kRsaPrivateMagic : kRsaPublicMagic) || bits < kRsaMinBits || bits > kRsaMaxBits ||
      length != RsaBlobLength(static_cast<int>(bits), type) || exponent < 3 || exponent % 2 == 0) {
    return false;
  }
  const uint32_t k = ModulusBytes(bits);
  const uint32_t h = HalfBytes(bits);
  const uint8_t* in = blob + kHeaderLength;
  RsaNumbers numbers;
  numbers.e.reset(BN_new());
  if (!numbers.e || !BN_set_word(numbers.e.get(), exponent)) return false;
  numbers.n = GetNumber(in, k);
  // The modulus must have its top bit at exactly the declared size, so leading zero bits are
  // refused as well as an even value.
  if (!numbers.n || BN_num_bits(numbers.n.get()) != static_cast<int>(bits) || !BN_is_odd(numbers.n.get()) ||
      BN_cmp(numbers.e.get(), numbers.n.get()) >= 0) {
    return false;
  }
  if (private_blob) {
    numbers.p = GetNumber(in, h);
    numbers.q = GetNumber(in, h);
    numbers.dp = GetNumber(in, h);
    numbers.dq = GetNumber(in, h);
    numbers.qinv = GetNumber(in, h);
    numbers.d = GetNumber(in, k);
    if (!numbers.p || !numbers.q || !numbers.dp || !numbers.dq || !numbers.qinv || !numbers.d ||
        !PairwiseConsistent(numbers)) {
      return false;
    }
  }
  PKeyPtr key = RsaKeyFromNumbers(numbers);
  if (!key) return false;
  // The result is written only after every check has passed; a failed read leaves it as it was.
  result.key = std::move(key);
  result.algorithm = algorithm;
  result.has_private = private_blob;
  return true;
}

}  // namespace platform
