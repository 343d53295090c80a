// Throughput of the digests and codecs that run per response (entity tags,
// checksums of raw files) and per stored secret.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/registry/secret_scramble.h"

namespace {

// Times MD5 hashing, a Base64 round trip and the unscrambling of a secret, each on input made
// before its loop. Payload feeds the first two: byte i is the low eight bits of i * 131, so i = 2
// gives 262, stored as 6. As 131 is odd, all 256 values occur before the pattern repeats.
std::string Payload(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131);
  return data;
}

void BM_Md5(benchmark::State& state) {
  const std::string data = Payload(static_cast<size_t>(state.range(0)));
  GMD5 md5;
  for (auto _ : state) {
    md5.Update(data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(md5.HexDigest());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_Base64RoundTrip(benchmark::State& state) {
  const std::string data = Payload(static_cast<size_t>(state.range(0)));
  std::string out(data.size(), '\0');
  for (auto _ : state) {
    const GStr text = Base64Encode(data.data(), static_cast<int>(data.size()));
    int count = static_cast<int>(out.size());
    benchmark::DoNotOptimize(Base64Decode(text, out.data(), count));
  }
  // Counts the input once per round, although the round both encodes and decodes it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 54 divides by three and needs no padding; 65536 leaves a remainder of one.
BENCHMARK(BM_Base64RoundTrip)->Arg(54)->Arg(1 << 16);

void BM_UnscrambleSecret(benchmark::State& state) {
  const GStr scrambled = ScrambleSecretWithKey(kDefaultScrambleKey, "a database password", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(UnscrambleSecretWithKey(kDefaultScrambleKey, scrambled, nullptr));
}
BENCHMARK(BM_UnscrambleSecret);

}  // namespace
