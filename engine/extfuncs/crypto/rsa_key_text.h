// The RSA key text block: how applications keep RSA keys in their databases
// and files. An external format, read and written byte for byte:
//
//   === BEGIN RSA KEY ===
//   _length=<the key blob's length>
//   _enigma=<base64 of the 32-byte salt>     (only when protected)
//   <the blob, or its ciphertext, in base64 lines of 72 characters>
//   === END RSA KEY ===
//
// The blob is the provider's PUBLICKEYBLOB or PRIVATEKEYBLOB. A private key
// written with a pass phrase is protected: the blob, zero-filled to whole
// blocks, is encrypted with Blowfish under SHA-256(salt + pass phrase). The
// reader also takes an 11-byte salt, the provider's RC4 key of the pass
// phrase, which old blocks were protected with.
//
// Reading is lenient about what surrounds the block (lines before the start
// marker, CR LF line ends, trailing blanks, unknown "_" fields) and never
// raises for malformed text: it gives no key. Only a failed import under the
// strict flag raises W025 ("Invalid key or wrong passphrase"), as a GFuncExc.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class CryptContext;
class CryptKey;

inline constexpr char kRsaKeyTextStart[] = "=== BEGIN RSA KEY ===";
// The body's base64 decoding stops at the first "=": this line's own.
inline constexpr char kRsaKeyTextEnd[] = "=== END RSA KEY ===";

// The fields of a block as read, before any decoding.
struct RsaKeyTextFields {
  int length = 0;   // "_length", 0 when absent or without leading digits
  GStr salt_text;   // "_enigma"
  GStr body;        // every other line of the block with its line feed, the end marker's included
  bool ended = false;
};

RsaKeyTextFields ParseRsaKeyText(const char* text);

// The block of `key`; protected when `passphrase` is given and not empty.
GStr WriteRsaKeyText(CryptKey& key, bool private_key, const char* passphrase);

// The key of the first block in `text`, imported into `context`, or null.
refptr<CryptKey> ReadRsaKeyText(CryptContext& context, const char* text, const char* passphrase, bool strict);
