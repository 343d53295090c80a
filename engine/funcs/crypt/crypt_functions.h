// The cryptographic functions (scope "crypt"): genrandom; md5, sha1 and
// sha256 digests, md5 and sha256 also piece by piece through context values;
// blowfish_encrypt and blowfish_decrypt; RSA key pairs as key text blocks
// with rsa_encrypt, rsa_decrypt, rsa_sign and rsa_verify; raw_rsa.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCryptFunctions[];
