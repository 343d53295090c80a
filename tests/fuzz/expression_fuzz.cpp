// The expression language: a text gives the same outcome parsed with the
// parse cache off, compiled into the cache, and replayed from it (the
// result, the error, what passed through, the scopes and the calls after).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/engine/values/expr/expression_stage.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

// Longer texts parse slower without finding more.
constexpr size_t kLongestText = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLongestText) return 0;
  // The language's texts end at a NUL.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  const ObservedEveryWay seen = ObserveEveryWay(text);
  FuzzExpectEqual(seen.parsed, seen.compiled, "parsed against compiled");
  FuzzExpectEqual(seen.parsed, seen.replayed, "parsed against replayed");
  return 0;
}
