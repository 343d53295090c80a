#!/usr/bin/env python3
"""Writes password_vectors.h: the stored password forms computed with
hashlib and base64 alone, independently of the engine's code.

Run by hand after a change of the vectors, and check in its output:
    python3 make_password_vectors.py > password_vectors.h
"""
import base64
import hashlib

PLAIN_SUFFIX = b"/Plainmix/Hodrel Varnum"
OTHER_PLAIN_SUFFIX = b"/Tessaline/Hodrel Varnum"
PASSWORDS = [b"Geheim-42", b"", b"pass word with blanks", b"\xe4\xf6\xfc latin-1"]
SALTS = [bytes([1, 2, 3, 4]), bytes([0xff, 0x00, 0x80, 0x7f])]
OUTSIDE = [b"abc", b"Ab1 z", b"longer-than-eight", b"\x01\xff"]


def c_text(data):
    return '"' + "".join(chr(b) if 32 <= b < 127 and b not in (34, 92) else "\\x%02x\" \"" % b for b in data) + '"'


def plain(password, suffix):
    return hashlib.md5(password + suffix).hexdigest()


def salted(password, salt):
    return "=" + base64.b64encode(salt + hashlib.md5(salt + password).digest()).decode()


def outside(password):
    padded = (password[:8] + b" " * 8)[:8]
    return bytes(((212 - b) if 97 <= b <= 122 else (180 - b)) % 256 for b in padded)


print("// Made by make_password_vectors.py (hashlib, base64); do not edit.")
print("#pragma once\n\n#include <cstdint>\n")
print("struct PlainVector {\n  const char* password;\n  const char* first;\n  const char* second;\n};")
print("inline constexpr PlainVector kPlainVectors[] = {")
for p in PASSWORDS:
    print("    {%s, \"%s\", \"%s\"}," % (c_text(p), plain(p, PLAIN_SUFFIX), plain(p, OTHER_PLAIN_SUFFIX)))
print("};\n")
print("struct SaltedVector {\n  const char* password;\n  uint8_t salt[4];\n  const char* stored;\n};")
print("inline constexpr SaltedVector kSaltedVectors[] = {")
for p in PASSWORDS:
    for s in SALTS:
        print("    {%s, {%s}, \"%s\"}," % (c_text(p), ", ".join("0x%02x" % b for b in s), salted(p, s)))
print("};\n")
print("struct OutsideVector {\n  const char* password;\n  uint8_t stored[8];\n};")
print("inline constexpr OutsideVector kOutsideVectors[] = {")
for p in OUTSIDE:
    print("    {%s, {%s}}," % (c_text(p), ", ".join("0x%02x" % b for b in outside(p))))
print("};")
