/*
 * Generates RSA key pairs by one of two routes chosen by size. Larger sizes go to OpenSSL's own
 * generator; smaller ones are built by drawing two suitable primes, deriving the private exponent
 * and CRT values from them, and handing the complete set to RsaKeyFromNumbers. The two routes must
 * agree on the public exponent, since callers cannot tell which one ran.
 */
#include "platform/crypto/rsa_keygen.h"

#include <openssl/rsa.h>

#include "platform/crypto/rsa_numbers.h"

namespace platform {
namespace {

constexpr unsigned long kPublicExponent = 65537;
constexpr int kOpenSslMinBits = 512;

BigNumPtr NewNumber() { return BigNumPtr(BN_secure_new()); }

// A prime of `bits` bits (its top two set, so two of them make a modulus of
// exactly twice the bits) with gcd(e, prime - 1) = 1.
bool MakePrime(BIGNUM* prime, int bits, const BIGNUM* e, BN_CTX* context) {
  BigNumPtr less_one = NewNumber(), divisor = NewNumber();
  if (!less_one || !divisor) return false;
  for (;;) {
    if (BN_generate_prime_ex2(prime, bits, 0, nullptr, nullptr, nullptr, context) != 1) return false;
    // If e shared a factor with prime - 1, it would have no inverse and no private exponent would
    // exist. As 65537 is itself prime, only a prime - 1 divisible by it sends the loop round
    // again.
    if (!BN_sub(less_one.get(), prime, BN_value_one()) || !BN_gcd(divisor.get(), less_one.get(), e, context)) {
      return false;
    }
    if (BN_is_one(divisor.get())) return true;
  }
}

PKeyPtr AssembleKeyPair(int bits) {
  BigNumContextPtr context(BN_CTX_secure_new());
  RsaNumbers numbers;
  numbers.e.reset(BN_new());
  for (BigNumPtr* part : {&numbers.n, &numbers.d, &numbers.p, &numbers.q, &numbers.dp, &numbers.dq, &numbers.qinv}) {
    *part = NewNumber();
    if (!*part) return nullptr;
  }
  BigNumPtr p_less_one = NewNumber(), q_less_one = NewNumber(), product = NewNumber(), divisor = NewNumber(),
            lambda = NewNumber();
  if (!context || !numbers.e || !p_less_one || !q_less_one || !product || !divisor || !lambda ||
      !BN_set_word(numbers.e.get(), kPublicExponent)) {
    return nullptr;
  }
  BN_CTX* ctx = context.get();
  do {
    // Sizes are multiples of 8, so the halves are equal: 384 bits give two primes of 192 bits.
    if (!MakePrime(numbers.p.get(), bits / 2, numbers.e.get(), ctx) ||
        !MakePrime(numbers.q.get(), bits - bits / 2, numbers.e.get(), ctx)) {
      return nullptr;
    }
  } while (BN_cmp(numbers.p.get(), numbers.q.get()) == 0);
  // The larger prime becomes p, so q is already below the modulus of qinv. Only the owning
  // pointers are exchanged; this must precede the derivations, since dp, dq and qinv depend on
  // which prime is which.
  if (BN_cmp(numbers.p.get(), numbers.q.get()) < 0) numbers.p.swap(numbers.q);

  // d = e^-1 mod lcm(p - 1, q - 1); the CRT parts from it.
  const bool made =
      BN_mul(numbers.n.get(), numbers.p.get(), numbers.q.get(), ctx) &&
      BN_sub(p_less_one.get(), numbers.p.get(), BN_value_one()) &&
      BN_sub(q_less_one.get(), numbers.q.get(), BN_value_one()) &&
      BN_mul(product.get(), p_less_one.get(), q_less_one.get(), ctx) &&
      BN_gcd(divisor.get(), p_less_one.get(), q_less_one.get(), ctx) &&
      BN_div(lambda.get(), nullptr, product.get(), divisor.get(), ctx) &&
      BN_mod_inverse(numbers.d.get(), numbers.e.get(), lambda.get(), ctx) != nullptr &&
      BN_mod(numbers.dp.get(), numbers.d.get(), p_less_one.get(), ctx) &&
      BN_mod(numbers.dq.get(), numbers.d.get(), q_less_one.get(), ctx) &&
      BN_mod_inverse(numbers.qinv.get(), numbers.q.get(), numbers.p.get(), ctx) != nullptr;
  // Each step above uses earlier results, and the first failure stops the chain. With p = 11, q =
  // 5 and e = 3 it gives n = 55, lambda = 40 / 2 = 20, d = 7, dp = 7, dq = 3 and qinv = 9.
  if (!made || BN_num_bits(numbers.n.get()) != bits) return nullptr;
  return RsaKeyFromNumbers(numbers);
}

PKeyPtr GenerateWithOpenSsl(int bits) {
  PKeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // No exponent is set because OpenSSL's default for RSA is 65537, the same as kPublicExponent.
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1) {
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(context.get(), &key) != 1) return nullptr;
  // The raw key belongs to the caller of EVP_PKEY_generate, so it is wrapped at once.
  return PKeyPtr(key);
}

}  // namespace

PKeyPtr GenerateRsaKeyPair(int bits) {
  if (bits < kRsaMinBits || bits > kRsaMaxBits || bits % 8 != 0) return nullptr;
  return bits < kOpenSslMinBits ? AssembleKeyPair(bits) : GenerateWithOpenSsl(bits);
}

}  // namespace platform
