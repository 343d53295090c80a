// Stored-secret scrambling: the "&[...]" form in which passwords may be kept
// in the registry store instead of plain text.
//
// The form is "&[" + Base64 (no line breaks) of 6 random prefix bytes followed
// by the scrambled bytes of the secret + "]". The bytes are combined with an
// MD5 digest of the key material, the prefix and, when given, an extra key
// (the script functions simple_encrypt and simple_decrypt pass one). This is
// obfuscation against reading at a glance, not encryption: anyone who holds
// the key material can read every stored secret. The key material is the
// registry value "ScrambleKey" under "HKEY_LOCAL_MACHINE\SOFTWARE\Tuvik
// Software", kDefaultScrambleKey when that is not set. Changing it makes every
// stored secret unreadable (they must be scrambled again), and values
// scrambled by an installation with another key cannot be read.
//
// Nothing here fails: unframed text passes through, undecodable text gives an
// empty secret, a wrong key gives a wrong secret.
#pragma once

#include "engine/foundation/registry/product_policy.h"
#include "engine/foundation/text/gstr.h"

inline constexpr const char* kScrambleKeyPath = kCompanyKeyPath;  // below HKEY_LOCAL_MACHINE
inline constexpr char kScrambleKeyValue[] = "ScrambleKey";
inline constexpr char kDefaultScrambleKey[] = "Tuvik Software Kestro stored secret 2026";
inline constexpr int kScramblePrefixSize = 6;

// The key material in use: the setting, or the default when it is missing or
// empty. Read at every call, so a changed setting applies at once.
GStr GetScrambleKey();

// The scrambled form of `secret`; `extra_key` may be null.
GStr ScrambleSecret(const char* secret, const char* extra_key);

// The secret of a scrambled form. A text that does not begin with "&[", does
// not end with "]" or is shorter than 11 characters is returned unchanged; a
// framed text whose Base64 part does not decode gives "".
GStr UnscrambleSecret(const char* text, const char* extra_key);

// The same with the key material given. `prefix` (kScramblePrefixSize bytes)
// fixes the random prefix; null draws it from the system's random source.
GStr ScrambleSecretWithKey(const char* key_material, const char* secret, const char* extra_key,
                           const unsigned char* prefix = nullptr);
GStr UnscrambleSecretWithKey(const char* key_material, const char* text, const char* extra_key);
