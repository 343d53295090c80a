#!/usr/bin/python3
# An HTTP (or HTTPS) server for the tests, on the standard library only. It
# listens on 127.0.0.1 on a free port, prints "port <n>" on standard output
# once it accepts connections, and serves until SIGTERM.
#
#   http_test_server.py <directory> [--tls]
#
# With --tls it makes itself a self-signed certificate for "localhost" and
# 127.0.0.1 with the openssl command (into <directory>) and speaks HTTPS.
#
# Every request is recorded in <directory>/requests/<n>/ (n counting from 1):
#   head        the request line and the header lines as received (CR LF ends)
#   body        the body, byte for byte (Content-Length or chunked)
#   connection  the number of the TCP connection it came on (from 1)
# and <directory>/requests/<n>.done appears once both are complete.
#
# The answer depends on the first segment of the request's path, "<name>" of
# "/<name>/...": when <directory>/answers/<name> exists it holds
#   line 1   the status and its text ("201 Created")
#   line 2   the content type (empty: no Content-Type header)
#   the rest the body (bytes, as they are)
# Without such a file the answer is "200 OK", text/plain, "ok". A first line
# "RESET-ON-KEPT" (followed by the three parts above) resets the connection
# instead of answering when the request came on a connection that already
# served one; a fresh connection gets the answer.
import os
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

directory = sys.argv[1]
tls = "--tls" in sys.argv[2:]
requests_dir = os.path.join(directory, "requests")
answers_dir = os.path.join(directory, "answers")
os.makedirs(requests_dir, exist_ok=True)
os.makedirs(answers_dir, exist_ok=True)

counter_lock = threading.Lock()
counters = {"request": 0, "connection": 0}


def next_number(kind):
    with counter_lock:
        counters[kind] += 1
        return counters[kind]


def read_answer(name):
    path = os.path.join(answers_dir, name)
    if not name or not os.path.isfile(path):
        return False, "200 OK", "text/plain", b"ok"
    with open(path, "rb") as f:
        data = f.read()
    reset = data.startswith(b"RESET-ON-KEPT\n")
    if reset:
        data = data[len(b"RESET-ON-KEPT\n"):]
    status, content_type, body = (data.split(b"\n", 2) + [b"", b""])[:3]
    return reset, status.decode(), content_type.decode(), body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.connection_number = next_number("connection")
        self.served = 0

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))

    def read_body(self, sink):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return
                self.copy(size, sink)
                self.rfile.readline()
        self.copy(int(self.headers.get("Content-Length", "0")), sink)

    def copy(self, size, sink):
        while size > 0:
            piece = self.rfile.read(min(size, 1 << 20))
            if not piece:
                raise ConnectionError("the body ended early")
            sink.write(piece)
            size -= len(piece)

    def reset(self):
        # SO_LINGER with a zero time: close() sends RST, not FIN.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def handle_any(self):
        number = next_number("request")
        record = os.path.join(requests_dir, str(number))
        os.makedirs(record)
        with open(os.path.join(record, "head"), "wb") as f:
            f.write(self.requestline.encode("latin-1") + b"\r\n")
            for name, value in self.headers.raw_items():
                f.write(("%s: %s\r\n" % (name, value)).encode("latin-1"))
        with open(os.path.join(record, "connection"), "w") as f:
            f.write(str(self.connection_number))
        name = self.path.split("?")[0].lstrip("/").split("/")[0]
        reset, status, content_type, body = read_answer(name)
        kept = self.served > 0
        self.served += 1
        if reset and kept:
            open(os.path.join(record, "body"), "wb").close()
            open(record + ".done", "w").close()
            self.reset()
            return
        with open(os.path.join(record, "body"), "wb") as f:
            self.read_body(f)
        open(record + ".done", "w").close()
        code, _, text = status.partition(" ")
        self.send_response(int(code), text)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_POST = do_GET = do_PUT = handle_any


def make_certificate():
    key = os.path.join(directory, "key.pem")
    cert = os.path.join(directory, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context):
        self.context = context
        super().__init__(("127.0.0.1", 0), Handler)

    def get_request(self):
        sock, address = super().get_request()
        if self.context is not None:
            # The handshake belongs to the connection's own thread: one client
            # that stalls in it must not hold up the others.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def finish_request(self, request, client_address):
        if self.context is not None:
            try:
                request.do_handshake()
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


server = Server(make_certificate() if tls else None)
signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
