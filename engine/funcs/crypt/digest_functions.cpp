// Random bytes and the digests, whole or piece by piece through context
// values that the template keeps.
#include <algorithm>
#include <cstring>

#include "common/refptr.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_hash.h"
#include "engine/extfuncs/crypto/sha256.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/crypt/crypt_handlers.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/values/numbers/number_text.h"

namespace crypt_funcs {
namespace {

// 1 MiB (1024 * 1024); a larger request is cut to this size, not refused.
constexpr int kMaxRandomBytes = 1048576;

// The bytes of a context argument of `size` bytes; else S054.
const uint8_t* ContextOf(const ZenItem& argument, int size, const char* function) {
  // The table takes any type here, so the type is tested before the length. The length must match
  // exactly because LoadContext receives only a pointer and cannot check it.
  if (argument.GetType() != ZEN_BINARY || argument.GetBinaryLength() != size) {
    RaiseCoded('S', 54, {{"func", GStr(function)}});
  }
  return argument.GetBinaryData();
}

// Rebuilds the running digest in a local object, so the caller's context value stays as it was;
// `function` serves only to name the caller in S054.
GMD5 Md5From(const ZenItem& context, const char* function) {
  GMD5 digest;
  digest.LoadContext(ContextOf(context, GMD5::kContextSize, function));
  return digest;
}

Sha256 Sha256From(const ZenItem& context, const char* function) {
  Sha256 digest;
  digest.LoadContext(ContextOf(context, Sha256::kContextLength, function));
  return digest;
}

// Writes exactly kContextSize bytes, the length Md5From demands when the value comes back.
void SetMd5Context(ZenItem& result, const GMD5& digest) {
  unsigned char context[GMD5::kContextSize];
  digest.SaveContext(context);
  result.SetBinary(context, sizeof context);
}

// The counterpart for Sha256From: both must use kContextLength, or each stored context would be
// refused with S054.
void SetSha256Context(ZenItem& result, const Sha256& digest) {
  uint8_t context[Sha256::kContextLength];
  digest.SaveContext(context);
  result.SetBinary(context, sizeof context);
}

}  // namespace

// The pointer is borrowed from the argument, not copied. The bytes 'a', 0, 'b' count as 3 in a
// binary value but as 1 in a string.
DataBytes DataOf(const ZenItem& argument) {
  if (argument.GetType() == ZEN_BINARY) return {argument.GetBinaryData(), argument.GetBinaryLength()};
  const char* text = argument.GetString();
  return {reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text))};
}

// Callers carry on without a return after this call, so RaiseCoded must not come back.
void RaiseFor(char kind, int code, const char* function) { RaiseCoded(kind, code, {{"func", GStr(function)}}); }

bool GenRandom(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::genrandom");
  // A count of -5 becomes 0, and 2000000 becomes 1048576.
  const int count = std::clamp(ToInt32(arguments[0].GetNumber()), 0, kMaxRandomBytes);
  refptr<CryptContext> context = new CryptContext();
  // Sizes the value first, so that the random bytes are written straight into its buffer.
  result.SetBinary(nullptr, count);
  context->GenRandom(count, result.GetBinaryBuffer());
  return true;
}

bool Md5Hash(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::md5_hash");
  const DataBytes data = DataOf(arguments[0]);
  GMD5 digest(reinterpret_cast<const char*>(data.data), data.length);
  result.SetString(digest.HexDigest());
  return true;
}

bool Md5Init(ZenItem& result, const PositionalArguments&) {
  SetMd5Context(result, GMD5());
  return true;
}

// The extended state goes into result and the argument is unchanged, so the caller must pass the
// newest context on: init, add "ab", add "c", final gives the same text as md5_hash of "abc".
bool Md5Add(ZenItem& result, const PositionalArguments& arguments) {
  GMD5 digest = Md5From(arguments[0], "crypt::md5_add");
  const DataBytes data = DataOf(arguments[1]);
  digest.Update(reinterpret_cast<const char*>(data.data), data.length);
  SetMd5Context(result, digest);
  return true;
}

// Finishes a local copy, so the same context can still be extended or finished again.
bool Md5Final(ZenItem& result, const PositionalArguments& arguments) {
  GMD5 digest = Md5From(arguments[0], "crypt::md5_final");
  result.SetString(digest.HexDigest());
  return true;
}

bool Sha1Hash(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::sha1_hash");
  const DataBytes data = DataOf(arguments[0]);
  refptr<CryptContext> context = new CryptContext();
  // The hash is declared after the context it uses, so it is released first.
  refptr<CryptHash> hash = new CryptHash(context.get(), platform::CALG_SHA1);
  hash->HashData(data.data, data.length);
  result.SetString(hash->HexValue().c_str());
  return true;
}

bool Sha256Hash(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::sha256_hash");
  const DataBytes data = DataOf(arguments[0]);
  Sha256 digest;
  digest.Update(data.data, data.length);
  result.SetString(digest.HexDigest());
  return true;
}

bool Sha256Init(ZenItem& result, const PositionalArguments&) {
  SetSha256Context(result, Sha256());
  return true;
}

// As with Md5Add, a wrong context raises S054 before the data is looked at, and each call yields a
// new context.
bool Sha256Add(ZenItem& result, const PositionalArguments& arguments) {
  Sha256 digest = Sha256From(arguments[0], "crypt::sha256_add");
  const DataBytes data = DataOf(arguments[1]);
  digest.Update(data.data, data.length);
  SetSha256Context(result, digest);
  return true;
}

bool Sha256Final(ZenItem& result, const PositionalArguments& arguments) {
  Sha256 digest = Sha256From(arguments[0], "crypt::sha256_final");
  result.SetString(digest.HexDigest());
  return true;
}

}  // namespace crypt_funcs
