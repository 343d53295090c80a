// crypt::rsa_sign and crypt::rsa_verify through the registry as templates call
// them, on 2048-bit key text blocks. A key text imported once is kept, so
// repeated calls with one key sign or verify with the kept key; rsa_sign_fresh
// forgets the kept keys before each call, and so reads its key block (base64,
// blob, import and the key's check) every time. For
// bench/crypt_funcs_peers.sh, which sets them beside `openssl speed rsa2048`.
#include <benchmark/benchmark.h>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "platform/crypto/imported_key_cache.h"

namespace {

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

// A 2048-bit pair made once: "public_key" and "private_key" (no pass phrase).
const ZenItem& KeyPair() {
  static const ZenItem pair = [] {
    ZenItem bits(2048.0, 0), phrase("");
    PositionalArguments arguments(2, -1, -1);
    arguments.Set(0, bits);
    arguments.Set(1, phrase);
    ZenItem result;
    Registry().CallPositional("crypt::rsa_genkeypair", result, arguments);
    return result;
  }();
  return pair;
}

ZenItem KeyText(const char* name) { return ZenItem(KeyPair().FindMember(name)->GetString()); }

const char kData[] = "a record of 64 bytes that is signed as its SHA-256 digest.......";

// `fresh`: no kept key, the key text imported by each call.
void SignWithKeyText(benchmark::State& state, bool fresh) {
  ZenItem data(kData), key = KeyText("private_key"), phrase("");
  PositionalArguments arguments(3, -1, -1);
  arguments.Set(0, data);
  arguments.Set(1, key);
  arguments.Set(2, phrase);
  ZenItem signature;
  for (auto _ : state) {
    if (fresh) platform::ImportedKeys().Clear();
    if (!Registry().CallPositional("crypt::rsa_sign", signature, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(signature);
  }
  if (signature.GetBinaryLength() != 256) state.SkipWithError("no signature");
}
BENCHMARK_CAPTURE(SignWithKeyText, kept, false)->Name("rsa_sign")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SignWithKeyText, fresh, true)->Name("rsa_sign_fresh")->Unit(benchmark::kMicrosecond);

void VerifyWithKeyText(benchmark::State& state) {
  ZenItem data(kData), key = KeyText("public_key"), private_key = KeyText("private_key"), phrase("");
  PositionalArguments signing(3, -1, -1);
  signing.Set(0, data);
  signing.Set(1, private_key);
  signing.Set(2, phrase);
  ZenItem signature;
  Registry().CallPositional("crypt::rsa_sign", signature, signing);
  PositionalArguments arguments(3, -1, -1);
  arguments.Set(0, data);
  arguments.Set(1, signature);
  arguments.Set(2, key);
  ZenItem verified;
  for (auto _ : state) {
    if (!Registry().CallPositional("crypt::rsa_verify", verified, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(verified);
  }
  if (!verified.GetBool()) state.SkipWithError("not verified");
}
BENCHMARK(VerifyWithKeyText)->Name("rsa_verify")->Unit(benchmark::kMicrosecond);

}  // namespace
