#!/usr/bin/env python3
"""An independent reckoning of the scrambled "&[...]" form, for the frozen
values of secret_scramble_test.cpp and codec_functions_test.cpp.

digest = MD5(key material, 6 prefix bytes[, key, separator, key]);
c[j] = p[j] ^ digest[j % 16], and with a key from j = 16 on also
^ p[j - 16] ^ (17 * j % 256); the text is "&[" + base64(prefix + c) + "]".

Run: python3 scramble_reference.py
"""
import base64
import hashlib

SEPARATOR = b"\x1f|extra|\x1f"
PREFIX = bytes([1, 2, 3, 4, 5, 6])


def scramble(material: bytes, secret: bytes, key=None, prefix=PREFIX) -> str:
    md5 = hashlib.md5(material + prefix)
    if key is not None:
        md5.update(key + SEPARATOR + key)
    digest = md5.digest()
    out = bytearray()
    for j, byte in enumerate(secret):
        mask = digest[j % 16]
        if key is not None and j >= 16:
            mask ^= secret[j - 16] ^ (17 * j % 256)
        out.append(byte ^ mask)
    return "&[" + base64.b64encode(prefix + bytes(out)).decode() + "]"


if __name__ == "__main__":
    material = b"Tuvik Software Kestro stored secret 2026"
    print(scramble(material, b"secret"))
    print(scramble(material, b"a secret longer than sixteen bytes", b"key"))
    print(scramble(material, b"forty bytes of plain text, for the chain", b"quick_{in|out}cipher fixed pass"))
