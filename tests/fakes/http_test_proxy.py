#!/usr/bin/python3
# An HTTP proxy for the tests, on the standard library only: it forwards
# requests in absolute form ("POST http://host:port/path HTTP/1.1") and
# tunnels CONNECT, and may demand proxy authentication first. It listens on
# 127.0.0.1 on a free port, prints "port <n>" on standard output once it
# accepts connections, and serves until SIGTERM.
#
#   http_test_proxy.py <log file> [--schemes Negotiate,NTLM,Digest,Basic]
#                      [--user <name>] [--password <password>] [--refuse]
#
# Without --schemes every request passes. With them, a request without valid
# credentials of one of those schemes gets "407 Proxy Authentication
# Required" with one Proxy-Authenticate header per scheme, in the order
# given. Credentials are checked for real: Basic, Digest (MD5, qop "auth"),
# NTLM (the three messages on one connection, the NTLMv2 response checked
# against the password). Negotiate tokens cannot be checked without a
# Kerberos realm: they are logged and refused. With --refuse every request
# gets 407, whatever it carries.
#
# The log has one line per request:
#   <method> <target> scheme=<scheme of its Proxy-Authorization, or none> user=<user, or -> -> <407|forwarded|tunnel>
import argparse
import base64
import hashlib
import hmac
import http.client
import os
import select
import signal
import socket
import struct
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("log")
parser.add_argument("--schemes", default="")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--refuse", action="store_true")
options = parser.parse_args()
schemes = [s for s in options.schemes.split(",") if s]
log_lock = threading.Lock()

REALM = "kestro-test"
NONCE = "0123456789abcdef"
HOP_BY_HOP = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "proxy-connection", "te",
              "trailers", "transfer-encoding", "upgrade"}


def log(line):
    with log_lock:
        with open(options.log, "a") as f:
            f.write(line + "\n")


def md4(data):
    """MD4 (RFC 1320): OpenSSL 3 no longer offers it, NTLM still needs it."""
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rotl(v, s): return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF
    message = data + b"\x80" + b"\0" * ((55 - len(data)) % 64) + struct.pack("<Q", len(data) * 8)
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for block in range(0, len(message), 64):
        x = struct.unpack("<16I", message[block:block + 64])
        a, b, c, d = state
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            a, b, c, d = d, rotl((a + f(b, c, d) + x[k]) & 0xFFFFFFFF, s), b, c
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            a, b, c, d = d, rotl((a + g(b, c, d) + x[k] + 0x5A827999) & 0xFFFFFFFF, s), b, c
        for i in range(16):
            k, s = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)[i], (3, 9, 11, 15)[i % 4]
            a, b, c, d = d, rotl((a + h(b, c, d) + x[k] + 0x6ED9EBA1) & 0xFFFFFFFF, s), b, c
        state = [(v + w) & 0xFFFFFFFF for v, w in zip(state, (a, b, c, d))]
    return struct.pack("<4I", *state)


def md5_hex(text):
    return hashlib.md5(text.encode("latin-1")).hexdigest()


NTLM_CHALLENGE = b"\x01\x23\x45\x67\x89\xab\xcd\xef"
NTLM_DOMAIN = "TEST".encode("utf-16-le")


def ntlm_challenge_message():
    # Unicode, target name requested, NTLM, extended session security and
    # target information: libcurl answers such a challenge with NTLMv2.
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00080000 | 0x00800000
    target_info = struct.pack("<HH", 2, len(NTLM_DOMAIN)) + NTLM_DOMAIN + struct.pack("<HH", 0, 0)
    header_size = 48
    message = b"NTLMSSP\0" + struct.pack("<I", 2)
    message += struct.pack("<HHI", len(NTLM_DOMAIN), len(NTLM_DOMAIN), header_size)
    message += struct.pack("<I", flags) + NTLM_CHALLENGE + b"\0" * 8
    message += struct.pack("<HHI", len(target_info), len(target_info), header_size + len(NTLM_DOMAIN))
    return message + NTLM_DOMAIN + target_info


def ntlm_field(message, at):
    length, _, offset = struct.unpack("<HHI", message[at:at + 8])
    return message[offset:offset + length]


def ntlm_authenticated(message):
    """The user of an NTLM authenticate message whose NTLMv2 response fits the password, else None."""
    if len(message) < 64 or message[:8] != b"NTLMSSP\0" or struct.unpack("<I", message[8:12])[0] != 3:
        return None
    nt_response = ntlm_field(message, 20)
    domain = ntlm_field(message, 28).decode("utf-16-le")
    user = ntlm_field(message, 36).decode("utf-16-le")
    if len(nt_response) <= 24:
        return None  # an NTLMv1 response: not what a challenge with target information asks for
    nt_hash = md4(options.password.encode("utf-16-le"))
    v2_hash = hmac.new(nt_hash, (user.upper() + domain).encode("utf-16-le"), "md5").digest()
    proof = hmac.new(v2_hash, NTLM_CHALLENGE + nt_response[16:], "md5").digest()
    return user if user == options.user and hmac.compare_digest(proof, nt_response[:16]) else None


def digest_params(text):
    params = {}
    for part in split_params(text):
        name, _, value = part.partition("=")
        params[name.strip().lower()] = value.strip().strip('"')
    return params


def split_params(text):
    parts, current, quoted = [], "", False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        if ch == "," and not quoted:
            parts.append(current)
            current = ""
        else:
            current += ch
    return parts + [current] if current.strip() else parts


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))

    def challenge_headers(self):
        for scheme in schemes:
            if scheme == "Basic":
                yield 'Basic realm="%s"' % REALM
            elif scheme == "Digest":
                yield 'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, NONCE)
            else:
                yield scheme

    def check(self):
        """(scheme used, user or None, NTLM challenge to send or None)."""
        credentials = self.headers.get("Proxy-Authorization", "")
        scheme, _, value = credentials.partition(" ")
        if not credentials:
            return "none", None, None
        if scheme not in schemes:
            return scheme, None, None
        if scheme == "Basic":
            user, _, password = base64.b64decode(value).decode("latin-1").partition(":")
            ok = user == options.user and password == options.password
            return scheme, user if ok else None, None
        if scheme == "Digest":
            p = digest_params(value)
            ha1 = md5_hex("%s:%s:%s" % (p.get("username"), REALM, options.password))
            ha2 = md5_hex("%s:%s" % (self.command, p.get("uri")))
            expected = md5_hex("%s:%s:%s:%s:%s:%s" % (ha1, NONCE, p.get("nc"), p.get("cnonce"), p.get("qop"), ha2))
            ok = p.get("username") == options.user and p.get("response") == expected
            return scheme, p.get("username") if ok else None, None
        if scheme == "NTLM":
            message = base64.b64decode(value)
            if message[8:12] == struct.pack("<I", 1):
                return scheme, None, ntlm_challenge_message()
            return scheme, ntlm_authenticated(message), None
        return scheme, None, None  # Negotiate: no realm to check a token against

    def discard_body(self):
        size = int(self.headers.get("Content-Length", "0"))
        while size > 0:
            piece = self.rfile.read(min(size, 1 << 20))
            if not piece:
                break
            size -= len(piece)

    def refuse(self, ntlm_challenge):
        self.discard_body()
        body = b"proxy authentication required"
        self.send_response(407, "Proxy Authentication Required")
        if ntlm_challenge is not None:
            self.send_header("Proxy-Authenticate", "NTLM " + base64.b64encode(ntlm_challenge).decode())
        else:
            for challenge in self.challenge_headers():
                self.send_header("Proxy-Authenticate", challenge)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        scheme, user, ntlm_challenge = self.check()
        passes = not options.refuse and (not schemes or user is not None)
        outcome = "407" if not passes else "tunnel" if self.command == "CONNECT" else "forwarded"
        log("%s %s scheme=%s user=%s -> %s" % (self.command, self.path, scheme, user or "-", outcome))
        if not passes:
            self.refuse(ntlm_challenge)
        elif self.command == "CONNECT":
            self.tunnel()
        else:
            self.forward()

    def tunnel(self):
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)))
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [])
                for sock in readable:
                    data = sock.recv(1 << 16)
                    if not data:
                        return
                    (upstream if sock is self.connection else self.connection).sendall(data)
        finally:
            upstream.close()

    def forward(self):
        url = urllib.parse.urlsplit(self.path)
        upstream = http.client.HTTPConnection(url.hostname, url.port or 80)
        target = url.path + ("?" + url.query if url.query else "")
        upstream.putrequest(self.command, target, skip_host=True, skip_accept_encoding=True)
        for name, value in self.headers.items():
            if name.lower() not in HOP_BY_HOP:
                upstream.putheader(name, value)
        upstream.endheaders()
        size = int(self.headers.get("Content-Length", "0"))
        while size > 0:
            piece = self.rfile.read(min(size, 1 << 20))
            upstream.send(piece)
            size -= len(piece)
        response = upstream.getresponse()
        body = response.read()
        self.send_response(response.status, response.reason)
        for name, value in response.getheaders():
            if name.lower() not in HOP_BY_HOP and name.lower() not in ("content-length", "server", "date"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        upstream.close()

    do_POST = do_GET = do_PUT = do_CONNECT = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
