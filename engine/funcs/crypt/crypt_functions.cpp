#include "engine/funcs/crypt/crypt_functions.h"

#include "engine/funcs/crypt/crypt_handlers.h"

using namespace crypt_funcs;

// A context argument takes any type: one that is not binary is an invalid
// context (S054), not an unknown function.
const FuncTableEntry kCryptFunctions[] = {
    {"genrandom", GenRandom, 1, {ZEN_NUMBER}},
    {"md5_hash", Md5Hash, 1, {ZEN_STRING}},
    {"md5_hash", Md5Hash, 1, {ZEN_BINARY}},
    {"md5_init", Md5Init, 0, {}},
    {"md5_add", Md5Add, 2, {kAnyType, ZEN_STRING}},
    {"md5_add", Md5Add, 2, {kAnyType, ZEN_BINARY}},
    {"md5_final", Md5Final, 1, {kAnyType}},
    {"sha1_hash", Sha1Hash, 1, {ZEN_STRING}},
    {"sha1_hash", Sha1Hash, 1, {ZEN_BINARY}},
    {"sha256_hash", Sha256Hash, 1, {ZEN_STRING}},
    {"sha256_hash", Sha256Hash, 1, {ZEN_BINARY}},
    {"sha256_init", Sha256Init, 0, {}},
    {"sha256_add", Sha256Add, 2, {kAnyType, ZEN_STRING}},
    {"sha256_add", Sha256Add, 2, {kAnyType, ZEN_BINARY}},
    {"sha256_final", Sha256Final, 1, {kAnyType}},
    {"blowfish_encrypt", BlowfishEncrypt, 2, {ZEN_BINARY, ZEN_BINARY}},
    {"blowfish_encrypt", BlowfishEncrypt, 2, {ZEN_STRING, ZEN_BINARY}},
    {"blowfish_encrypt", BlowfishEncrypt, 2, {ZEN_BINARY, ZEN_STRING}},
    {"blowfish_encrypt", BlowfishEncrypt, 2, {ZEN_STRING, ZEN_STRING}},
    {"blowfish_decrypt", BlowfishDecrypt, 2, {ZEN_BINARY, ZEN_BINARY}},
    {"blowfish_decrypt", BlowfishDecrypt, 2, {ZEN_STRING, ZEN_BINARY}},
    {"blowfish_decrypt", BlowfishDecrypt, 2, {ZEN_BINARY, ZEN_STRING}},
    {"blowfish_decrypt", BlowfishDecrypt, 2, {ZEN_STRING, ZEN_STRING}},
    {"rsa_genkeypair", RsaGenKeyPair, 2, {ZEN_NUMBER, ZEN_STRING}},
    {"rsa_gensigpair", RsaGenSigPair, 2, {ZEN_NUMBER, ZEN_STRING}},
    {"rsa_encrypt", RsaEncrypt, 2, {ZEN_BINARY, ZEN_STRING}},
    {"rsa_encrypt", RsaEncrypt, 2, {ZEN_STRING, ZEN_STRING}},
    {"rsa_decrypt", RsaDecrypt, 3, {ZEN_BINARY, ZEN_STRING, ZEN_STRING}},
    {"rsa_decrypt", RsaDecrypt, 3, {ZEN_STRING, ZEN_STRING, ZEN_STRING}},
    {"rsa_decrypt", RsaDecrypt, 4, {ZEN_BINARY, ZEN_STRING, ZEN_STRING, ZEN_BOOL}},
    {"rsa_decrypt", RsaDecrypt, 4, {ZEN_STRING, ZEN_STRING, ZEN_STRING, ZEN_BOOL}},
    {"rsa_sign", RsaSign, 3, {ZEN_BINARY, ZEN_STRING, ZEN_STRING}},
    {"rsa_sign", RsaSign, 3, {ZEN_STRING, ZEN_STRING, ZEN_STRING}},
    {"rsa_sign", RsaSign, 4, {ZEN_BINARY, ZEN_STRING, ZEN_STRING, ZEN_BOOL}},
    {"rsa_sign", RsaSign, 4, {ZEN_STRING, ZEN_STRING, ZEN_STRING, ZEN_BOOL}},
    {"rsa_verify", RsaVerify, 3, {ZEN_BINARY, ZEN_BINARY, ZEN_STRING}},
    {"rsa_verify", RsaVerify, 3, {ZEN_STRING, ZEN_BINARY, ZEN_STRING}},
    {"raw_rsa", RawRsa, 3, {ZEN_BINARY, ZEN_BINARY, ZEN_BINARY}},
    {nullptr, nullptr, 0, {}},
};
