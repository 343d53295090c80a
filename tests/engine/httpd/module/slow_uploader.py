#!/usr/bin/env python3
"""A client that sends a request body slowly.

    slow_uploader.py PORT PATH LENGTH BYTES_PER_SECOND

Sends "POST PATH" with a form body of LENGTH bytes to 127.0.0.1:PORT, a tenth
of BYTES_PER_SECOND every 100 ms, until the body is sent or the server
answers; then prints what the server sent, until it closes.
"""
import select
import socket
import sys
import time


def main():
    port, path, length, speed = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    piece = max(1, speed // 10)
    client = socket.create_connection(("127.0.0.1", port))
    client.sendall(("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n"
                    % (path, length)).encode())
    answer = b""
    sent = 0
    next_send = time.monotonic()
    while True:
        wait = max(0.0, next_send - time.monotonic()) if sent < length else None
        readable, _, _ = select.select([client], [], [], wait)
        if readable:
            got = client.recv(65536)
            if not got:
                break
            answer += got
            continue
        if sent < length:
            size = min(piece, length - sent)
            try:
                client.sendall(b"x" * size)
            except OSError:
                sent = length  # the server stopped reading; its answer follows
                continue
            sent += size
            next_send += 0.1
    sys.stdout.buffer.write(answer)


if __name__ == "__main__":
    main()
