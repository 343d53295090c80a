/*
 * Converts between RSA keys and their text blocks. Writing exports the key blob, under a raw key
 * with a fresh random salt when there is a pass phrase, and sets the base64 between the markers.
 * Reading splits the text into fields, checks them, derives the protecting key that the salt's
 * length calls for, decrypts if needed and imports the blob. The plain blob length in "_length"
 * ties the two directions together, since the ciphertext is longer than the blob it covers.
 */
#include "engine/extfuncs/crypto/rsa_key_text.h"

#include <climits>
#include <cstring>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "platform/crypto/secure_wipe.h"
#include "platform/crypto/wincrypt.h"

namespace {

// The longest blob there is: a private key of 16384 bits (the header, twice
// the modulus length and five halves). A longer "_length" is no key; it
// would only size a buffer from outside text.
constexpr int kLongestBlob = 20 + 2 * 2048 + 5 * 1024;

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading decimal digits, saturating; 0 when there are none.
int LeadingNumber(const char* text) {
  // Wider than int, so one more digit cannot overflow before the check: "9999999999" passes
  // INT_MAX at its tenth digit and gives INT_MAX, which the reader then rejects as too long.
  // "1172x" gives 1172.
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

void ReadField(const GStr& line, RsaKeyTextFields& fields) {
  // Only the first "=" splits the line, so the padding at the end of a base64 salt stays in the
  // value.
  const int equals = line.Find('=');
  const GStr name = equals < 0 ? line : GStr::Slice(line.c_str(), 0, equals);
  const char* value = equals < 0 ? "" : line.c_str() + equals + 1;
  if (name == "_length") {
    fields.length = LeadingNumber(value);
  } else if (name == "_enigma") {
    fields.salt_text = value;
  }
}

// The salt of the block; false when its text is no base64.
bool DecodeSalt(const GStr& text, platform::SecretBytes& salt) {
  int count = text.GetLength();  // more than the decoded bytes can take
  salt.Resize(static_cast<size_t>(count) + 1);
  if (!Base64Decode(text.c_str(), salt.data(), count)) return false;
  // Cut to the decoded size, because the reader chooses the key derivation by salt.size().
  platform::SecretBytes decoded(salt.data(), static_cast<size_t>(count));
  salt = std::move(decoded);
  return true;
}

[[noreturn]] void ThrowWrongKey() {
  refptr<GErrMsg> error = new GErrMsg('W', 25);
  throw new GFuncExc(error.get());
}

}  // namespace

RsaKeyTextFields ParseRsaKeyText(const char* text) {
  RsaKeyTextFields fields;
  bool inside = false;
  const char* line_start = text;
  while (*line_start != '\0' && !fields.ended) {
    const char* line_end = std::strchr(line_start, '\n');
    const int length = line_end != nullptr ? static_cast<int>(line_end - line_start) : static_cast<int>(std::strlen(line_start));
    int kept = length;
    while (kept > 0 && IsTrailingSpace(line_start[kept - 1])) --kept;
    const GStr line(line_start, kept);
    // Steps over the untrimmed line and its line feed: "abc\r\n" keeps 3 characters but advances
    // 5. A last line without a line feed leaves the pointer on the NUL, which ends the loop.
    line_start += line_end != nullptr ? length + 1 : length;

    if (!inside) {
      inside = line == kRsaKeyTextStart;
    } else if (line.GetLength() > 0 && line[0] == '_') {
      ReadField(line, fields);
    } else {
      fields.body += line;
      fields.body += '\n';
      // The end marker is already in the body at this point; the loop then stops, so a second
      // block in the text is not read.
      fields.ended = line == kRsaKeyTextEnd;
    }
  }
  return fields;
}

GStr WriteRsaKeyText(CryptKey& key, bool private_key, const char* passphrase) {
  refptr<CryptKey> protecting;
  GStr salt_text;
  if (passphrase != nullptr && *passphrase != '\0') {
    // The null salt makes DeriveRawKey draw 32 random bytes, so the same key and pass phrase give
    // a different text each time.
    protecting = key.Context()->DeriveRawKey(passphrase, nullptr, 0);
    int salt_length = 0;
    const uint8_t* salt = protecting->GetSalt(salt_length);
    salt_text = Base64EncodeLine(salt, salt_length);
  }
  int length = 0;
  const uint8_t* blob = key.Export(private_key ? platform::PRIVATEKEYBLOB : platform::PUBLICKEYBLOB, length, protecting);
  GStr text = kRsaKeyTextStart;
  text.AppendFormat("\n_length=%d\n", length);
  if (protecting) text.AppendFormat("_enigma=%s\n", salt_text.c_str());
  // A line feed after every 72 characters, a full last line's included.
  text += Base64Encode(blob, protecting ? Blowfish::PaddedLength(length) : length);
  // If the base64 ends in a full line, as it does for 54 bytes, this second line feed leaves an
  // empty line before the end marker.
  text += '\n';
  text += kRsaKeyTextEnd;
  text += '\n';
  return text;
}

refptr<CryptKey> ReadRsaKeyText(CryptContext& context, const char* text, const char* passphrase, bool strict) {
  const RsaKeyTextFields fields = ParseRsaKeyText(text);
  platform::SecretBytes salt;
  if (fields.length < 1 || fields.length > kLongestBlob || !fields.ended || fields.body.IsEmpty() ||
      !DecodeSalt(fields.salt_text, salt)) {
    return nullptr;
  }

  refptr<CryptKey> protecting;
  // The salt's length selects the scheme: 11 bytes the provider's RC4 key, 32 the raw Blowfish
  // key. With another length or no pass phrase, the blob is imported as it stands.
  if (passphrase != nullptr && salt.size() == CryptContext::kRc4SaltLength) {
    protecting = context.DeriveKey(passphrase, salt.data(), static_cast<int>(salt.size()));
  } else if (passphrase != nullptr && salt.size() == CryptContext::kRawSaltLength) {
    protecting = context.DeriveRawKey(passphrase, salt.data(), static_cast<int>(salt.size()));
  }

  platform::SecretBytes blob;
  int decoded = Blowfish::PaddedLength(fields.length);
  blob.Resize(static_cast<size_t>(decoded));
  if (!Base64Decode(fields.body.c_str(), blob.data(), decoded)) return nullptr;
  if (protecting && protecting->IsRaw()) {
    Blowfish cipher;
    int raw_length = 0;
    const uint8_t* raw = protecting->GetRawKey(raw_length);
    cipher.SetKey(raw, raw_length);
    // SetKey left the chaining value at zero, as it was when Export encrypted, so the first block
    // decrypts correctly.
    cipher.Decrypt(blob.data(), blob.data(), fields.length);
  }

  platform::HCRYPTKEY key = 0;
  // Zero for a raw key, whose blob is already decrypted; an RC4 key's handle makes the provider
  // decrypt during the import.
  const platform::HCRYPTKEY import_key = protecting ? protecting->Handle() : 0;
  if (!platform::CryptImportKey(context.Handle(), blob.data(), static_cast<uint32_t>(fields.length), import_key, 0,
                                &key)) {
    if (strict) ThrowWrongKey();
    return nullptr;
  }
  return new CryptKey(&context, key);
}
