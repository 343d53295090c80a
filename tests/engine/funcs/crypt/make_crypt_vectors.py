#!/usr/bin/python3
# Golden values of crypt_functions_test.cpp, made independently of our code:
# digests by hashlib; the serial contexts by small models of MD5 and SHA-256
# whose own digests are checked against hashlib. Run by hand; paste the
# printed lines into the test.
import hashlib
import math
import struct


def md5_blocks(state, data):
    s = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4
    k = [int(abs(math.sin(i + 1)) * 2**32) & 0xFFFFFFFF for i in range(64)]
    for at in range(0, len(data), 64):
        m = struct.unpack('<16I', data[at:at + 64])
        a, b, c, d = state
        for i in range(64):
            if i < 16:
                f, g = (b & c) | (~b & d), i
            elif i < 32:
                f, g = (d & b) | (~d & c), (5 * i + 1) % 16
            elif i < 48:
                f, g = b ^ c ^ d, (3 * i + 5) % 16
            else:
                f, g = c ^ (b | ~d), (7 * i) % 16
            f = (f + a + k[i] + m[g]) & 0xFFFFFFFF
            a, d, c = d, c, b
            b = (b + ((f << s[i]) | (f >> (32 - s[i])))) & 0xFFFFFFFF
        state = [(x + y) & 0xFFFFFFFF for x, y in zip(state, [a, b, c, d])]
    return state


def sha256_blocks(state, data):
    k = [int((p ** (1 / 3) % 1) * 2**32) for p in primes(64)]
    rotr = lambda x, n: ((x >> n) | (x << (32 - n))) & 0xFFFFFFFF
    for at in range(0, len(data), 64):
        w = list(struct.unpack('>16I', data[at:at + 64]))
        for i in range(16, 64):
            s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3)
            s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10)
            w.append((w[i - 16] + s0 + w[i - 7] + s1) & 0xFFFFFFFF)
        a, b, c, d, e, f, g, h = state
        for i in range(64):
            t1 = (h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i]) & 0xFFFFFFFF
            t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) & 0xFFFFFFFF
            a, b, c, d, e, f, g, h = (t1 + t2) & 0xFFFFFFFF, a, b, c, (d + t1) & 0xFFFFFFFF, e, f, g
        state = [(x + y) & 0xFFFFFFFF for x, y in zip(state, [a, b, c, d, e, f, g, h])]
    return state


def primes(n):
    found = []
    candidate = 2
    while len(found) < n:
        if all(candidate % p for p in found):
            found.append(candidate)
        candidate += 1
    return found


MD5_START = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
SHA256_START = [int((p ** 0.5 % 1) * 2**32) for p in primes(8)]


def md5_context(message):
    whole = len(message) // 64 * 64
    state = md5_blocks(MD5_START, message[:whole])
    bits = len(message) * 8
    tail = message[whole:]
    return struct.pack('<4I2I', *state, bits & 0xFFFFFFFF, bits >> 32) + tail + bytes(64 - len(tail))


def sha256_context(message):
    whole = len(message) // 64 * 64
    state = sha256_blocks(SHA256_START, message[:whole])
    bits = len(message) * 8
    tail = message[whole:]
    return struct.pack('<8I2I', *state, bits & 0xFFFFFFFF, bits >> 32) + tail + bytes(64 - len(tail)) + bytes(8)


def padded(message, length_format):
    pad = b'\x80' + bytes((55 - len(message)) % 64)
    return message + pad + struct.pack(length_format, len(message) * 8)


# The models' digests agree with hashlib's.
sample = bytes(range(256)) * 3
assert struct.pack('<4I', *md5_blocks(MD5_START, padded(sample, '<Q'))) == hashlib.md5(sample).digest()
assert struct.pack('>8I', *sha256_blocks(SHA256_START, padded(sample, '>Q'))) == hashlib.sha256(sample).digest()

fox = b'The quick brown fox jumps over the lazy dog. ' * 2  # 90 bytes: one whole block and 26 left
for name, data in [('abc', b'abc'), ('bytes 0..255', bytes(range(256))), ('fox', fox)]:
    print(name, 'md5', hashlib.md5(data).hexdigest())
    print(name, 'sha1', hashlib.sha1(data).hexdigest())
    print(name, 'sha256', hashlib.sha256(data).hexdigest())
# The buffer past the pending bytes holds whatever the last block left there.
print('md5 context of fox, state to pending bytes', md5_context(fox)[:24 + 26].hex())
print('sha256 context of fox, state to pending bytes', sha256_context(fox)[:40 + 26].hex())

# raw_rsa: data^E mod N of big-endian numbers, by Python's pow.
modulus = int('c' * 127 + 'd', 16)  # 512 bits, odd
data = int('5a' * 64, 16)
print('raw_rsa N', format(modulus, '0128x'))
print('raw_rsa data^65537 mod N', format(pow(data, 65537, modulus), '0128x'))
print('raw_rsa data^3 mod N', format(pow(data, 3, modulus), '0128x'))
