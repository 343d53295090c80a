// The handlers of the "crypt" table and what they share.
#pragma once

#include <cstdint>

#include "engine/funcs/registry/func_table.h"

namespace crypt_funcs {

// A data argument: a binary value's bytes, or a string's up to its NUL.
struct DataBytes {
  const uint8_t* data;
  int length;
};
DataBytes DataOf(const ZenItem& argument);

// Raises the catalogued error `kind` `code` with "func" = `function`.
[[noreturn]] void RaiseFor(char kind, int code, const char* function);

bool GenRandom(ZenItem& result, const PositionalArguments& arguments);
bool Md5Hash(ZenItem& result, const PositionalArguments& arguments);
bool Md5Init(ZenItem& result, const PositionalArguments& arguments);
bool Md5Add(ZenItem& result, const PositionalArguments& arguments);
bool Md5Final(ZenItem& result, const PositionalArguments& arguments);
bool Sha1Hash(ZenItem& result, const PositionalArguments& arguments);
bool Sha256Hash(ZenItem& result, const PositionalArguments& arguments);
bool Sha256Init(ZenItem& result, const PositionalArguments& arguments);
bool Sha256Add(ZenItem& result, const PositionalArguments& arguments);
bool Sha256Final(ZenItem& result, const PositionalArguments& arguments);
bool BlowfishEncrypt(ZenItem& result, const PositionalArguments& arguments);
bool BlowfishDecrypt(ZenItem& result, const PositionalArguments& arguments);
bool RsaGenKeyPair(ZenItem& result, const PositionalArguments& arguments);
bool RsaGenSigPair(ZenItem& result, const PositionalArguments& arguments);
bool RsaEncrypt(ZenItem& result, const PositionalArguments& arguments);
bool RsaDecrypt(ZenItem& result, const PositionalArguments& arguments);
bool RsaSign(ZenItem& result, const PositionalArguments& arguments);
bool RsaVerify(ZenItem& result, const PositionalArguments& arguments);
bool RawRsa(ZenItem& result, const PositionalArguments& arguments);

}  // namespace crypt_funcs
