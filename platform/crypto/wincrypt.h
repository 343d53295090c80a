// The Win32 CryptoAPI calls that the engine's cipher and key objects make,
// over OpenSSL 3's libcrypto, with the behaviour of the Microsoft Enhanced
// provider that stored data and peers depend on: its key blob layout,
// least-significant-byte-first ciphertexts and signatures, PKCS #1 v1.5, the
// exchange and signature key slots of a context, and the 40-bit RC4 key
// derivation with its 11-byte salt.
//
// Only what the engine calls is here: the verify context of that one
// provider; MD5, SHA-1 and the 36-byte CALG_SSL3_SHAMD5 hash; RC4 keys derived
// from a hash; RSA key pairs of 384 to 16384 bits (steps of 8, exponent
// 65537) made, imported and exported as PUBLICKEYBLOB and PRIVATEKEYBLOB;
// RSA encryption, decryption, signing and verification. Anything else fails
// with NTE_BAD_ALGID, NTE_BAD_FLAGS or NTE_BAD_TYPE.
//
// Errors follow the platform contract: a call returns false and sets the
// thread's last error (platform/base/last_error.h) to a Win32 or NTE code,
// whose text platform/text/win32_texts.h knows. Handles are numbers, never
// pointers: a destroyed or foreign handle fails with NTE_BAD_UID, NTE_BAD_HASH
// or NTE_BAD_KEY. A context, its hashes and its keys are used by one thread
// at a time; a hash or key keeps its context alive after CryptReleaseContext.
// Key material is wiped before its memory is freed.
#pragma once

#include <cstdint>

namespace platform {

using ALG_ID = uint32_t;
using HCRYPTPROV = uintptr_t;
using HCRYPTHASH = uintptr_t;
using HCRYPTKEY = uintptr_t;

inline constexpr char MS_ENHANCED_PROV_A[] = "Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr uint32_t PROV_RSA_FULL = 1;
inline constexpr uint32_t CRYPT_VERIFYCONTEXT = 0xF0000000;

inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr ALG_ID CALG_SSL3_SHAMD5 = 0x8008;
inline constexpr ALG_ID CALG_RC4 = 0x6801;
inline constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
inline constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
// Key specs, which CryptGenKey also takes as algorithms.
inline constexpr uint32_t AT_KEYEXCHANGE = 1;
inline constexpr uint32_t AT_SIGNATURE = 2;

// Key flags; a key length in bits goes into the upper 16 bits.
inline constexpr uint32_t CRYPT_EXPORTABLE = 0x00000001;
inline constexpr uint32_t CRYPT_CREATE_SALT = 0x00000010;

inline constexpr uint32_t HP_ALGID = 1;
inline constexpr uint32_t HP_HASHVAL = 2;
inline constexpr uint32_t HP_HASHSIZE = 4;
inline constexpr uint32_t KP_SALT = 2;
inline constexpr uint32_t KP_ALGID = 7;
inline constexpr uint32_t KP_SALT_EX = 10;

inline constexpr uint32_t PUBLICKEYBLOB = 6;
inline constexpr uint32_t PRIVATEKEYBLOB = 7;
inline constexpr uint8_t CUR_BLOB_VERSION = 2;

inline constexpr uint32_t NTE_BAD_UID = 0x80090001;
inline constexpr uint32_t NTE_BAD_HASH = 0x80090002;
inline constexpr uint32_t NTE_BAD_KEY = 0x80090003;
inline constexpr uint32_t NTE_BAD_LEN = 0x80090004;
inline constexpr uint32_t NTE_BAD_DATA = 0x80090005;
inline constexpr uint32_t NTE_BAD_SIGNATURE = 0x80090006;
inline constexpr uint32_t NTE_BAD_ALGID = 0x80090008;
inline constexpr uint32_t NTE_BAD_FLAGS = 0x80090009;
inline constexpr uint32_t NTE_BAD_TYPE = 0x8009000A;
inline constexpr uint32_t NTE_BAD_KEY_STATE = 0x8009000B;
inline constexpr uint32_t NTE_BAD_HASH_STATE = 0x8009000C;
inline constexpr uint32_t NTE_NO_KEY = 0x8009000D;
inline constexpr uint32_t NTE_NO_MEMORY = 0x8009000E;
inline constexpr uint32_t NTE_PROV_TYPE_NOT_DEF = 0x80090017;
inline constexpr uint32_t NTE_KEYSET_NOT_DEF = 0x80090019;
inline constexpr uint32_t NTE_BAD_KEYSET_PARAM = 0x8009001F;
inline constexpr uint32_t NTE_FAIL = 0x80090020;

// The blob layout, little-endian: BLOBHEADER, RSAPUBKEY ("RSA1" public,
// "RSA2" private), then the modulus and, for a private key, prime1, prime2,
// exponent1, exponent2, coefficient (half the modulus length each, rounded
// up) and the private exponent, each least significant byte first.
struct BLOBHEADER {
  uint8_t bType;
  uint8_t bVersion;
  uint16_t reserved;
  ALG_ID aiKeyAlg;
};
struct RSAPUBKEY {
  uint32_t magic;
  uint32_t bitlen;
  uint32_t pubexp;
};
inline constexpr uint32_t kRsaPublicMagic = 0x31415352;   // "RSA1"
inline constexpr uint32_t kRsaPrivateMagic = 0x32415352;  // "RSA2"

// KP_SALT_EX's argument.
struct CRYPT_DATA_BLOB {
  uint32_t cbData;
  const uint8_t* pbData;
};

// Only (no container, MS_ENHANCED_PROV_A or null, PROV_RSA_FULL,
// CRYPT_VERIFYCONTEXT): a context whose key slots live in memory.
bool CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* provider_name, uint32_t type,
                          uint32_t flags);
bool CryptReleaseContext(HCRYPTPROV provider, uint32_t flags);
bool CryptGenRandom(HCRYPTPROV provider, uint32_t length, uint8_t* buffer);

// CALG_MD5, CALG_SHA1, CALG_SSL3_SHAMD5 (whose value only HP_HASHVAL sets);
// no key, no flags.
bool CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, uint32_t flags, HCRYPTHASH* hash);
bool CryptHashData(HCRYPTHASH hash, const uint8_t* data, uint32_t length, uint32_t flags);
// HP_ALGID, HP_HASHSIZE (4-byte numbers) and HP_HASHVAL, which finishes the
// hash. A null `data` asks for the size; a short buffer gives ERROR_MORE_DATA
// with the size in `*length`.
bool CryptGetHashParam(HCRYPTHASH hash, uint32_t param, uint8_t* data, uint32_t* length, uint32_t flags);
// HP_HASHVAL: the hash's value, as many bytes as its size.
bool CryptSetHashParam(HCRYPTHASH hash, uint32_t param, const uint8_t* data, uint32_t flags);
bool CryptDestroyHash(HCRYPTHASH hash);

// CALG_RC4 from an MD5 or SHA-1 hash: the first (flags >> 16) / 8 bytes of
// its value (40..128 bits; 0 means 128) are the key; a shorter key than 16
// bytes gets a salt of the rest, from the hash's next bytes with
// CRYPT_CREATE_SALT, else zero. RC4 runs on key + salt.
bool CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH hash, uint32_t flags, HCRYPTKEY* key);
// An RSA key pair into the slot of AT_KEYEXCHANGE (CALG_RSA_KEYX) or
// AT_SIGNATURE (CALG_RSA_SIGN); bits in the upper 16 bits of `flags` (0 means
// 1024), CRYPT_EXPORTABLE in the lower.
bool CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, uint32_t flags, HCRYPTKEY* key);
// PUBLICKEYBLOB (without an export key) or PRIVATEKEYBLOB (of an exportable
// key; an RC4 export key encrypts the bytes after the BLOBHEADER). A null
// `data` asks for the size; a short buffer gives ERROR_MORE_DATA.
bool CryptExportKey(HCRYPTKEY key, HCRYPTKEY export_key, uint32_t blob_type, uint32_t flags, uint8_t* data,
                    uint32_t* length);
// Checks header, magic, lengths and the key itself (a private key pairwise),
// after decrypting with an RC4 `import_key`; anything wrong is NTE_BAD_DATA.
// A private key also takes the slot its algorithm names. Exportable only
// with CRYPT_EXPORTABLE.
bool CryptImportKey(HCRYPTPROV provider, const uint8_t* data, uint32_t length, HCRYPTKEY import_key, uint32_t flags,
                    HCRYPTKEY* key);
// KP_SALT_EX (a CRYPT_DATA_BLOB) of an RC4 key.
bool CryptSetKeyParam(HCRYPTKEY key, uint32_t param, const uint8_t* data, uint32_t flags);
// KP_SALT of an RC4 key, or KP_ALGID (a 4-byte number) of any key; the size
// rules of CryptGetHashParam.
bool CryptGetKeyParam(HCRYPTKEY key, uint32_t param, uint8_t* data, uint32_t* length, uint32_t flags);
bool CryptDestroyKey(HCRYPTKEY key);

// RSA with PKCS #1 v1.5 (type 2), in place: `*length` bytes of data become
// the modulus length of ciphertext. A null `data` asks for that size. Data
// longer than the modulus length less 11 is NTE_BAD_LEN, on the size query
// too; a signature key is NTE_BAD_KEY. No hash, final only, no flags.
bool CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, bool final, uint32_t flags, uint8_t* data, uint32_t* length,
                  uint32_t buffer_length);
// The reverse, in place: a ciphertext of other length than the modulus or
// with broken padding is NTE_BAD_DATA, a public key NTE_NO_KEY, a signature
// key NTE_BAD_KEY.
bool CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, bool final, uint32_t flags, uint8_t* data, uint32_t* length);
// Signs a CALG_SSL3_SHAMD5 hash's 36 bytes (PKCS #1 type 1 padding, no
// DigestInfo) with the private key in the slot of `key_spec`; an empty slot
// is NTE_NO_KEY. A null `signature` asks for the size.
bool CryptSignHashA(HCRYPTHASH hash, uint32_t key_spec, const char* description, uint32_t flags, uint8_t* signature,
                    uint32_t* length);
// Checks such a signature with `key`; a mismatch is NTE_BAD_SIGNATURE.
bool CryptVerifySignatureA(HCRYPTHASH hash, const uint8_t* signature, uint32_t length, HCRYPTKEY key,
                           const char* description, uint32_t flags);

}  // namespace platform
