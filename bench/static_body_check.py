#!/usr/bin/env python3
"""Fetches one URL many times over kept-alive connections, as ab -k does
(HTTP/1.0 with "Connection: Keep-Alive"), and also as HTTP/1.1, from several
threads at once, and compares every body with the expected file byte for byte.

    static_body_check.py URL FILE [requests per connection kind] [threads]

Prints one line: answers, bodies that differ from the file, answers after
which the server ended the connection, and kept-alive connections the server
ended while the next request was on its way (mpm_event does so when every
worker is busy). ab -k counts each of the latter as an answer of 0 bytes,
"of another length", without asking again; here the request is asked again
on a new connection. Exits 1 when a body differs or a status is not 200.
"""
import socket
import sys
import threading
import urllib.parse


def read_head(stream):
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        byte = stream.read(1)
        if not byte:
            return None
        head += byte
    return head.decode("latin-1")


def header(head, name):
    for line in head.split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return None


def fetch_all(url, expected, requests, version, tally, lock):
    parts = urllib.parse.urlsplit(url)
    request = (f"GET {parts.path} {version}\r\nHost: {parts.netloc}\r\n"
               "Connection: Keep-Alive\r\nUser-Agent: static_body_check\r\n\r\n").encode()
    done = 0
    counts = {"answers": 0, "different": 0, "closed": 0, "ended idle": 0, "bad status": 0}
    while done < requests:
        with socket.create_connection((parts.hostname, parts.port)) as connection:
            stream = connection.makefile("rb")
            while done < requests:
                connection.sendall(request)
                head = read_head(stream)
                if head is None:
                    counts["ended idle"] += 1  # asked again on a new connection
                    break
                done += 1
                counts["answers"] += 1
                if not head.startswith(("HTTP/1.1 200", "HTTP/1.0 200")):
                    counts["bad status"] += 1
                length = header(head, "content-length")
                body = stream.read(int(length)) if length is not None else stream.read()
                if body != expected:
                    counts["different"] += 1
                    with lock:
                        print(f"{version}: answer {done} differs: {len(body)} bytes, first difference at "
                              f"{next((i for i, (a, b) in enumerate(zip(body, expected)) if a != b), min(len(body), len(expected)))}",
                              file=sys.stderr)
                connection_header = (header(head, "connection") or "").lower()
                if length is None or connection_header == "close" or (
                        version == "HTTP/1.0" and connection_header != "keep-alive"):
                    counts["closed"] += 1
                    break
    with lock:
        for key, value in counts.items():
            tally[key] += value


def main():
    url, path = sys.argv[1], sys.argv[2]
    requests = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    threads = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    expected = open(path, "rb").read()
    tally = {"answers": 0, "different": 0, "closed": 0, "ended idle": 0, "bad status": 0}
    lock = threading.Lock()
    workers = [threading.Thread(target=fetch_all, args=(url, expected, requests // threads, version, tally, lock))
               for version in ("HTTP/1.0", "HTTP/1.1") for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    print(f"{tally['answers']} answers, {tally['different']} bodies differ from the file, "
          f"{tally['bad status']} not 200, {tally['closed']} ended their connection, "
          f"{tally['ended idle']} connections ended before the next answer")
    sys.exit(1 if tally["different"] or tally["bad status"] else 0)


if __name__ == "__main__":
    main()
