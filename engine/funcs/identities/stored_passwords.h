// The stored forms of a password, as identity tables hold them, told apart
// by length and first character alone:
// - salted: "=" and the base64 of a 4-byte salt and MD5(salt, password), 29
//   characters;
// - expensive: the 56-character Blowfish password text (version 0, cost,
//   16-byte salt, hash);
// - plain: the lower-case hex MD5 of the password and a fixed suffix, 32
//   characters (either of two suffixes is accepted);
// - outside table (only while identities come from an external user table):
//   the password cut or blank-padded to 8 bytes, each byte b turned into
//   212 - b for "a".."z", else 180 - b, mod 256.
// Only the expensive form suits new passwords; the others stay written and
// accepted because existing tables hold them.
//
// A stored text malformed for its form matches nothing and is no error. Every
// comparison takes the same time however much of the texts agree.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/text/gstr.h"

namespace identities {

constexpr char kPlainSuffix[] = "/Plainmix/Hodrel Varnum";
constexpr char kOtherPlainSuffix[] = "/Tessaline/Hodrel Varnum";
constexpr int kSaltedSaltLength = 4;
constexpr int kOutsideTableLength = 8;

// The plain form with `suffix`.
GStr PlainDigest(const char* password, const char* suffix);
// The salted form with `salt`.
GStr SaltedDigest(const char* password, const uint8_t (&salt)[kSaltedSaltLength]);
// The outside-table form (8 bytes, not text).
std::string OutsideTableForm(const char* password);

// Whether `password` matches `stored`, trying the outside-table form first
// when `outside_table` is set, then the form the stored text's shape names.
bool MatchesStored(const GStr& stored, const char* password, bool outside_table);

}  // namespace identities
