#!/usr/bin/env python3
"""Writes the golden vectors of the engine's cipher, hash and key objects.

Run by hand (never by CI) from anywhere:  python3 make_vectors.py [directory]
It writes into the directory of this script unless another is given, and
needs python3-cryptography and the openssl program.

Everything here is an independent model of the engine's behaviour, in plain
Python, checked against outside references before it is trusted:
  - the Blowfish tables are derived from the hexadecimal digits of pi, and the
    raw cipher built on them must reproduce the published ECB vectors and
    python3-cryptography's Blowfish;
  - the SHA-256 model must agree with hashlib;
  - the RSA key blobs built here must equal what `openssl rsa -outform MSBLOB`
    writes for the same keys.
The engine's Blowfish chains every block operation through a 64-bit value,
the key schedule's too, so its keys and password hashes are its own; the
vectors fix them byte for byte.

Files written (one record per line, "kind field=value ..."; bytes in hex):
  blowfish.vec, password_hash.vec, sha256.vec, derive.vec,
  key1024.pem, key2048.pem, key*_public.msblob, key*_private.msblob,
  value36.bin, value36_key1024.sig, key1024_protected.txt, key1024_legacy.txt
"""

import base64
import hashlib
import os
import subprocess
import sys
import warnings

warnings.filterwarnings("ignore")  # Blowfish and ARC4 are deprecated in cryptography
from cryptography.hazmat.primitives import serialization  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

MASK = 0xFFFFFFFF

# ---------------------------------------------------------------------------
# The Blowfish tables: the fractional hexadecimal digits of pi.


def pi_hex_digits(count):
    """The first `count` hexadecimal digits of pi after the point (Machin)."""
    guard = 16
    scale = 1 << (4 * (count + guard))

    def arctan_inverse(x):
        total = term = scale // x
        x2 = x * x
        n = 1
        sign = -1
        while term:
            term //= x2
            total += sign * (term // (2 * n + 1))
            sign = -sign
            n += 1
        return total

    pi = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)
    fraction = pi - 3 * scale
    digits = format(fraction >> (4 * guard), "x").rjust(count, "0")
    return digits[:count]


def blowfish_tables():
    digits = pi_hex_digits((18 + 1024) * 8)
    words = [int(digits[i * 8:(i + 1) * 8], 16) for i in range(18 + 1024)]
    return words[:18], [words[18 + 256 * b:18 + 256 * (b + 1)] for b in range(4)]


P_INIT, S_INIT = blowfish_tables()
assert P_INIT[0] == 0x243F6A88 and P_INIT[17] == 0x8979FB1B
assert S_INIT[0][0] == 0xD1310BA6 and S_INIT[3][255] == 0x3AC372E6


def be_word(data, pos):
    n = len(data)
    return ((data[pos % n] << 24) | (data[(pos + 1) % n] << 16) | (data[(pos + 2) % n] << 8)
            | data[(pos + 3) % n])


def le_words(block):
    return int.from_bytes(block[0:4], "little"), int.from_bytes(block[4:8], "little")


def le_bytes(left, right):
    return left.to_bytes(4, "little") + right.to_bytes(4, "little")


class Blowfish:
    """The engine's Blowfish: every block operation chains, the key schedule's too."""

    def __init__(self):
        self.chain = (0, 0)
        self.init_state()

    def init_state(self):
        self.p = list(P_INIT)
        self.s = [list(box) for box in S_INIT]

    def f(self, x):
        s = self.s
        return ((((s[0][x >> 24] + s[1][(x >> 16) & 255]) & MASK) ^ s[2][(x >> 8) & 255]) + s[3][x & 255]) & MASK

    def raw_encrypt(self, left, right):
        p = self.p
        left ^= p[0]
        for i in range(1, 17):
            if i & 1:
                right ^= self.f(left) ^ p[i]
            else:
                left ^= self.f(right) ^ p[i]
        return right ^ p[17], left

    def raw_decrypt(self, left, right):
        p = self.p
        left ^= p[17]
        for i in range(16, 0, -1):
            if i & 1:
                left ^= self.f(right) ^ p[i]
            else:
                right ^= self.f(left) ^ p[i]
        return right ^ p[0], left

    def encrypt_block(self, left, right):
        self.chain = self.raw_encrypt(left ^ self.chain[0], right ^ self.chain[1])
        return self.chain

    def decrypt_block(self, left, right):
        plain_left, plain_right = self.raw_decrypt(left, right)
        plain = (plain_left ^ self.chain[0], plain_right ^ self.chain[1])
        self.chain = (left, right)
        return plain

    def mix_key(self, key):
        for i in range(18):
            self.p[i] ^= be_word(key, 4 * i)

    def fill(self, next_input):
        left = right = 0
        for i in range(0, 18, 2):
            left, right = next_input(left, right)
            self.p[i], self.p[i + 1] = left, right
        for box in self.s:
            for i in range(0, 256, 2):
                left, right = next_input(left, right)
                box[i], box[i + 1] = left, right

    def expand_key(self, key):
        self.mix_key(key)
        self.fill(self.encrypt_block)

    def expand_key_salted(self, salt, key):
        self.mix_key(key)
        position = 0

        def salted(left, right):
            nonlocal position
            left ^= be_word(salt, position)
            right ^= be_word(salt, position + 4)
            position = (position + 8) % len(salt)
            return self.encrypt_block(left, right)

        # The salt position starts again for the S-boxes; left and right go on.
        left = right = 0
        for i in range(0, 18, 2):
            left, right = salted(left, right)
            self.p[i], self.p[i + 1] = left, right
        position = 0
        for box in self.s:
            for i in range(0, 256, 2):
                left, right = salted(left, right)
                box[i], box[i + 1] = left, right

    def set_key(self, key):
        self.init_state()
        self.expand_key(key)
        self.chain = (0, 0)

    def set_iv(self, iv):
        block = bytes(iv[:8]).ljust(8, b"\0")
        self.chain = le_words(block)

    def encrypt(self, data):
        padded = (len(data) + 7) // 8 * 8
        data = bytes(data).ljust(padded, b"\0")
        out = b""
        for o in range(0, padded, 8):
            out += le_bytes(*self.encrypt_block(*le_words(data[o:o + 8])))
        return out

    def decrypt(self, data):
        out = b""
        for o in range(0, len(data), 8):
            out += le_bytes(*self.decrypt_block(*le_words(data[o:o + 8])))
        return out

    def hash_password(self, password, salt, cost):
        cost = max(32, min(255, cost))
        key = password if password else b"\0"
        rounds = int(2.0 ** (cost * 0.125)) & MASK
        self.init_state()
        self.expand_key_salted(salt, key)
        for _ in range(rounds):
            self.expand_key(key)
            self.expand_key(salt)
        text = b"OrpheanBeholderScryDoubt"
        for _ in range(64):
            text = self.encrypt(text)
        return base64.b64encode(bytes([0, cost]) + salt + text).decode()


def published_encrypt(key, block):
    """Standard Blowfish (unchained key schedule) on the tables above."""
    cipher = Blowfish()
    cipher.mix_key(key)
    cipher.fill(cipher.raw_encrypt)
    left, right = cipher.raw_encrypt(int.from_bytes(block[:4], "big"), int.from_bytes(block[4:], "big"))
    return left.to_bytes(4, "big") + right.to_bytes(4, "big")


def library_encrypt(key, block):
    encryptor = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
    return encryptor.update(block) + encryptor.finalize()


PUBLISHED_ECB = [  # key, plaintext, ciphertext (Eric Young's table)
    ("0000000000000000", "0000000000000000", "4EF997456198DD78"),
    ("FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"),
    ("3000000000000000", "1000000000000001", "7D856F9A613063F2"),
    ("1111111111111111", "1111111111111111", "2466DD878B963C9D"),
    ("0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"),
    ("1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"),
    ("FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"),
    ("7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"),
    ("0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"),
]


def check_raw_cipher():
    for key, plain, expected in PUBLISHED_ECB:
        key, plain, expected = bytes.fromhex(key), bytes.fromhex(plain), bytes.fromhex(expected)
        assert published_encrypt(key, plain) == expected, key.hex()
        assert library_encrypt(key, plain) == expected, key.hex()
    for n, key in enumerate([b"abcd", bytes(range(32)), bytes(range(56)), b"x" * 72]):
        block = bytes((n * 37 + i * 11) & 255 for i in range(8))
        if len(key) <= 56:
            assert published_encrypt(key, block) == library_encrypt(key, block)


# ---------------------------------------------------------------------------
# SHA-256 with the engine's 112-byte context.

K256 = [
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]
H256 = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]


def rotr(x, n):
    return ((x >> n) | (x << (32 - n))) & MASK


class Sha256:
    """The engine's SHA-256 object, down to the bytes of its serial context."""

    def __init__(self):
        self.buffer = bytearray(65)  # 64 block bytes and the hex text's terminator
        self.init()

    def init(self):
        self.h = list(H256)
        self.bits = 0

    def transform(self, block):
        w = [int.from_bytes(block[4 * i:4 * i + 4], "big") for i in range(16)]
        for i in range(16, 64):
            s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3)
            s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10)
            w.append((w[i - 16] + s0 + w[i - 7] + s1) & MASK)
        a, b, c, d, e, f, g, h = self.h
        for i in range(64):
            t1 = (h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K256[i] + w[i]) & MASK
            t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) & MASK
            a, b, c, d, e, f, g, h = (t1 + t2) & MASK, a, b, c, (d + t1) & MASK, e, f, g
        self.h = [(x + y) & MASK for x, y in zip(self.h, [a, b, c, d, e, f, g, h])]

    def update(self, data):
        used = (self.bits >> 3) % 64
        self.bits = (self.bits + 8 * len(data)) & ((1 << 64) - 1)
        pos = 0
        if used:
            take = min(64 - used, len(data))
            self.buffer[used:used + take] = data[:take]
            pos = take
            if used + take < 64:
                return
            self.transform(bytes(self.buffer[:64]))
        while len(data) - pos >= 64:
            self.transform(data[pos:pos + 64])
            pos += 64
        rest = data[pos:]
        self.buffer[:len(rest)] = rest

    def digest(self):
        used = (self.bits >> 3) % 64
        bits = self.bits
        self.buffer[used] = 0x80
        used += 1
        if used > 56:
            self.buffer[used:64] = bytes(64 - used)
            self.transform(bytes(self.buffer[:64]))
            used = 0
        self.buffer[used:56] = bytes(56 - used)
        self.buffer[56:64] = bits.to_bytes(8, "big")
        self.transform(bytes(self.buffer[:64]))
        out = b"".join(x.to_bytes(4, "big") for x in self.h)
        self.init()
        return out

    def hex_digest(self):
        text = self.digest().hex().encode()
        self.buffer[:64] = text
        self.buffer[64] = 0
        return text.decode()

    def context(self):
        return (b"".join(x.to_bytes(4, "little") for x in self.h) + (self.bits & MASK).to_bytes(4, "little")
                + (self.bits >> 32).to_bytes(4, "little") + bytes(self.buffer) + bytes(7))


def pattern(n, seed=0):
    return bytes((seed + 7 * i + (i >> 8)) & 255 for i in range(n))


# ---------------------------------------------------------------------------
# RSA key blobs in the Windows layout.


def le(number, size):
    return number.to_bytes(size, "little")


def key_blobs(pem):
    key = serialization.load_pem_private_key(pem, password=None)
    numbers = key.private_numbers()
    public = numbers.public_numbers
    bits = key.key_size
    k, h = bits // 8, (bits + 15) // 16
    header = lambda kind, magic: bytes([kind, 2, 0, 0]) + le(0xA400, 4) + magic + le(bits, 4) + le(public.e, 4)
    public_blob = header(6, b"RSA1") + le(public.n, k)
    private_blob = (header(7, b"RSA2") + le(public.n, k) + le(numbers.p, h) + le(numbers.q, h) + le(numbers.dmp1, h)
                    + le(numbers.dmq1, h) + le(numbers.iqmp, h) + le(numbers.d, k))
    return public_blob, private_blob


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


START_MARKER = "=== BEGIN RSA KEY ==="
END_MARKER = "=== END RSA KEY ==="


def key_text(length, body, salt=None):
    text = START_MARKER + "\n" + "_length=%d\n" % length
    if salt is not None:
        text += "_enigma=%s\n" % base64.b64encode(salt).decode()
    encoded = base64.b64encode(body).decode()
    # A line feed after every 72 characters, a full last line's included.
    text += "".join(encoded[i:i + 72] + ("\n" if i + 72 <= len(encoded) else "") for i in range(0, len(encoded), 72))
    return text + "\n" + END_MARKER + "\n"


def rc4(key, data):
    encryptor = Cipher(algorithms.ARC4(key), mode=None).encryptor()
    return encryptor.update(data)


# ---------------------------------------------------------------------------


def record(kind, **fields):
    return kind + "".join(" %s=%s" % item for item in fields.items()) + "\n"


def write(directory, name, text):
    mode = "wb" if isinstance(text, bytes) else "w"
    with open(os.path.join(directory, name), mode) as out:
        out.write(text)


def blowfish_vectors():
    out = "# The engine's chained Blowfish (make_vectors.py).\n"
    tables = b"".join(w.to_bytes(4, "big") for w in P_INIT + sum(S_INIT, []))
    out += record("tables", sha256=hashlib.sha256(tables).hexdigest())
    for key, plain, cipher in PUBLISHED_ECB:
        out += record("ecb", key=key.lower(), plain=plain.lower(), cipher=cipher.lower())
    cases = [
        (b"abcd", None, bytes(8)), (b"abcd", None, bytes(16)), (b"abcd", None, b"\x01"),
        (bytes(range(32)), None, bytes(range(20))), (b"secretkey", b"\x78\x56\x34\x12\x0b\0\0\0", b"hello world"),
        (b"k", None, pattern(1)), (bytes(range(56)), bytes(range(8, 0, -1)), pattern(63, 5)),
        (bytes(range(100)), None, pattern(24, 9)), (b"key", bytes(range(3)), pattern(64, 3)),
    ]
    for key, iv, plain in cases:
        cipher = Blowfish()
        cipher.set_key(key)
        if iv is not None:
            cipher.set_iv(iv)
        fields = {"key": key.hex(), "iv": (iv or b"").hex() or "-", "plain": plain.hex(),
                  "cipher": cipher.encrypt(plain).hex()}
        out += record("chain", **fields)
    cipher = Blowfish()
    cipher.set_key(b"abcd")
    out += record("state", key=b"abcd".hex(), p0=format(cipher.p[0], "08x"), p1=format(cipher.p[1], "08x"),
                  p2=format(cipher.p[2], "08x"), p3=format(cipher.p[3], "08x"), s3_255=format(cipher.s[3][255], "08x"))
    return out


def password_hash_vectors():
    out = "# Blowfish::HashPassword (make_vectors.py).\n"
    passwords = [b"", b"password", bytes(0x41 + i % 26 for i in range(72)),
                 bytes(0x41 + i % 26 for i in range(72)) + b"!"]
    salts = [bytes(range(16)), bytes.fromhex("f0e1d2c3b4a5968778695a4b3c2d1e0f")]
    for cost in (31, 32, 40, 48):
        for salt in salts:
            for password in passwords:
                text = Blowfish().hash_password(password, salt, cost)
                out += record("hash", password=password.hex() or "-", salt=salt.hex(), cost=cost, text=text)
                sys.stdout.write(".")
                sys.stdout.flush()
    print()
    return out


def sha256_vectors():
    out = "# Sha256 digests and 112-byte contexts (make_vectors.py). data: n bytes of the pattern\n"
    out += "# byte i = (seed + 7 i + i / 256) mod 256.\n"
    for n in (0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 100000):
        data = pattern(n)
        expected = hashlib.sha256(data).hexdigest()
        model = Sha256()
        model.update(data)
        assert model.hex_digest() == expected
        out += record("digest", length=n, hex=expected)
    # Contexts after pieces: the buffer keeps what earlier pieces left in it.
    for pieces in ([3], [64], [100], [10, 90], [63, 1, 70], [200, 7]):
        model = Sha256()
        data = b""
        for i, size in enumerate(pieces):
            piece = pattern(size, 11 * i)
            model.update(piece)
            data += piece
        context = model.context()
        out += record("context", pieces=",".join(map(str, pieces)), context=context.hex())
        model.update(pattern(30, 99))
        expected = hashlib.sha256(data + pattern(30, 99)).hexdigest()
        assert model.hex_digest() == expected
        out += record("continued", pieces=",".join(map(str, pieces)), more=30, hex=expected)
    model = Sha256()
    model.update(pattern(70))
    model.hex_digest()
    out += record("after_hex", length=70, context=model.context().hex())
    model = Sha256()
    model.update(pattern(70))
    model.digest()
    out += record("after_digest", length=70, context=model.context().hex())
    return out


def derive_vectors():
    out = "# Key derivations (make_vectors.py).\n"
    for passphrase, salt in [(b"secret", bytes(range(32))), (b"", bytes(range(31, -1, -1))),
                             (b"correct horse", bytes(range(0x40, 0x60)))]:
        out += record("raw", passphrase=passphrase.hex() or "-", salt=salt.hex(),
                      key=hashlib.sha256(salt + passphrase).hexdigest())
    for passphrase, salt in [(b"secret", bytes(range(0xa0, 0xab))), (b"correct horse", bytes(11))]:
        key = hashlib.sha1(passphrase).digest()[:5] + salt
        plain = pattern(40, 1)
        out += record("rc4", passphrase=passphrase.hex(), salt=salt.hex(), plain=plain.hex(), cipher=rc4(key, plain).hex())
    return out


def reference_table_agrees():
    """The reference values that an independent reading of the behaviour gave."""
    def keyed(key, iv=None):
        cipher = Blowfish()  # SetKey's first encryption takes the chain a used context holds
        cipher.set_key(key)
        if iv is not None:
            cipher.set_iv(iv)
        return cipher

    assert keyed(b"abcd").encrypt(bytes(8)).hex() == "5af18fb2d31d4e7a"
    assert keyed(b"abcd").encrypt(bytes(16)).hex() == "5af18fb2d31d4e7a63e0229c9504ccc6"
    assert keyed(b"abcd").encrypt(b"\x01").hex() == "a48d00621a509064"
    cipher = keyed(b"abcd")
    assert cipher.p[:4] == [0x4de9e233, 0xa2674ce7, 0x47872461, 0xaa41f7a7] and cipher.s[3][255] == 0xfb9e738c
    assert keyed(bytes(range(32))).encrypt(bytes(range(20))).hex() == "149c377fe1f01c6e0917c93927d8802b21e0faa103f1a9fd"
    cipher = keyed(b"secretkey", bytes.fromhex("0b00000078563412"))
    assert cipher.encrypt(b"hello world").hex() == "8c675aaea5df42e7c75962de8baa9e45"
    salt = bytes(range(16))
    for password, cost, text in [
        (b"password", 32, "ACAAAQIDBAUGBwgJCgsMDQ4PF55ru3GXyAtaWPRNWBEokN+5zbU54Y9K"),
        (b"password", 31, "ACAAAQIDBAUGBwgJCgsMDQ4PF55ru3GXyAtaWPRNWBEokN+5zbU54Y9K"),
        (b"", 32, "ACAAAQIDBAUGBwgJCgsMDQ4PuT5Jm6o15BpoPbvtJhGUTJojMwzmetpA"),
        (b"password", 40, "ACgAAQIDBAUGBwgJCgsMDQ4PgI9swbdeGgMkMrnQAG3xj5y3QJfqEYvc"),
        (b"password", 48, "ADAAAQIDBAUGBwgJCgsMDQ4P8yDOLQzlzHaX6puL6/+Ehwl0RRJZAYtu"),
    ]:
        assert Blowfish().hash_password(password, salt, cost) == text, (password, cost)
    assert (Blowfish().hash_password(b"password", bytes(16), 32)
            == "ACAAAAAAAAAAAAAAAAAAAAAAev/syctL8UnOTfl5kA9XNGr23CdApO3X")
    assert hashlib.sha256(bytes(range(32)) + b"secret").hexdigest() == (
        "033cb491f12968cfd4d9cb74d599ffdccd3c4215a00a49b84330a7642cfd9daf")
    assert Sha256().context()[:32].hex() == "67e6096a85ae67bb72f36e3c3af54fa57f520e518c68059babd9831f19cde05b"


def key_files(directory):
    for bits in (1024, 2048):
        pem_name = os.path.join(directory, "key%d.pem" % bits)
        if not os.path.exists(pem_name):
            openssl("genrsa", "-out", pem_name, str(bits))
        pem = open(pem_name, "rb").read()
        public_blob, private_blob = key_blobs(pem)
        assert public_blob == openssl("rsa", "-in", pem_name, "-pubout", "-outform", "MSBLOB")
        assert private_blob == openssl("rsa", "-in", pem_name, "-outform", "MSBLOB")
        write(directory, "key%d_public.msblob" % bits, public_blob)
        write(directory, "key%d_private.msblob" % bits, private_blob)
    value = bytes((i * 13 + 5) & 255 for i in range(36))
    write(directory, "value36.bin", value)
    write(directory, "value36_key1024.sig", openssl("pkeyutl", "-sign", "-inkey", os.path.join(directory, "key1024.pem"),
                                                    "-pkeyopt", "rsa_padding_mode:pkcs1", data=value))

    _, private_blob = key_blobs(open(os.path.join(directory, "key1024.pem"), "rb").read())
    passphrase = b"correct horse"
    salt = bytes(range(0x40, 0x60))
    cipher = Blowfish()
    cipher.set_key(hashlib.sha256(salt + passphrase).digest())
    write(directory, "key1024_protected.txt", key_text(len(private_blob), cipher.encrypt(private_blob), salt))
    legacy_salt = bytes(range(0xa0, 0xab))
    rc4_key = hashlib.sha1(passphrase).digest()[:5] + legacy_salt
    body = private_blob[:8] + rc4(rc4_key, private_blob[8:])
    write(directory, "key1024_legacy.txt", key_text(len(private_blob), body, legacy_salt))


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    check_raw_cipher()
    reference_table_agrees()
    write(directory, "blowfish.vec", blowfish_vectors())
    write(directory, "sha256.vec", sha256_vectors())
    write(directory, "derive.vec", derive_vectors())
    key_files(directory)
    write(directory, "password_hash.vec", password_hash_vectors())
    print("vectors written to", directory)


if __name__ == "__main__":
    main()
