// The engine's password hash, SHA-256 and Blowfish, for bench/crypto_peers.sh
// to set beside python3-bcrypt, sha256sum and OpenSSL.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/extfuncs/crypto/sha256.h"

namespace {

// Times three primitives on fixed inputs: one password hash per iteration, and one pass over an
// identically generated 64 MB buffer for the digest and for the cipher, whose byte counts become
// throughput.
constexpr int kBulkBytes = 64 << 20;

std::string Bulk() {
  std::string data(kBulkBytes, '\0');
  // The cast keeps bits 13 to 20 of the product, so index 1 gives 0xBB; the bytes vary but are the
  // same in every run.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  return data;
}

// Cost 80: 1024 rounds of the key schedule, the work of bcrypt's cost 10.
void BM_HashPasswordCost80(benchmark::State& state) {
  const uint8_t salt[Blowfish::kSaltLength] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2};
  for (auto _ : state) {
    Blowfish cipher;
    benchmark::DoNotOptimize(cipher.HashPassword("Kq7#mZ2w", salt, 80).c_str());
  }
}
BENCHMARK(BM_HashPasswordCost80)->Unit(benchmark::kMillisecond);

void BM_Sha256Of64MB(benchmark::State& state) {
  const std::string data = Bulk();
  for (auto _ : state) {
    // A new object per iteration, so that each digest covers one buffer only.
    Sha256 sha;
    sha.Update(data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(sha.HexDigest());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}
BENCHMARK(BM_Sha256Of64MB)->Unit(benchmark::kMillisecond);

void BM_BlowfishEncrypt64MB(benchmark::State& state) {
  std::string data = Bulk();
  Blowfish cipher;
  cipher.SetKey("a key of sixteen", 16);
  for (auto _ : state) {
    // Encrypts in place, so each later iteration takes the previous ciphertext as input; the key
    // is set before the loop and stays out of the timing.
    benchmark::DoNotOptimize(cipher.Encrypt(data.data(), data.data(), kBulkBytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}
BENCHMARK(BM_BlowfishEncrypt64MB)->Unit(benchmark::kMillisecond);

}  // namespace
