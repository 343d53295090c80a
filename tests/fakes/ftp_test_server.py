#!/usr/bin/python3
# An FTP server for the tests, over pyftpdlib (Debian's python3-pyftpdlib, so
# run by /usr/bin/python3). It listens on 127.0.0.1 on a free port, prints
# "port <n>" on standard output once it accepts connections, and serves until
# SIGTERM. Its log goes to standard error: each STOR, RNFR and RNTO with its
# path, and before each STOR the transfer type ("TYPE A STOR <path>").
#
#   ftp_test_server.py <root directory> <password> [quota bytes]
#
# Every account has the password given and the root directory as its home:
#   kestro    may do anything
#   reader    may only list and read: STOR is refused before any data
#   norename  may do anything but rename: RNFR is refused
#   full      its uploads fail with "No space left on device" once a file
#             holds more than the quota (default 65536 bytes)
#
# The server stores what came over the wire in either transfer type, so a
# test sees the line ends the client sent (a real server on Linux would turn
# the CR LF of an ASCII upload back into LF).
import errno
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

root, password = sys.argv[1], sys.argv[2]
quota = int(sys.argv[3]) if len(sys.argv) > 3 else 65536


class QuotaFile:
    """A file that takes no more than the quota: the write past it fails as a full disk does."""

    def __init__(self, file):
        self._file = file
        self._written = 0

    def write(self, data):
        if self._written + len(data) > quota:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        self._written += len(data)
        return self._file.write(data)

    def __getattr__(self, name):
        return getattr(self._file, name)


class TestFS(AbstractedFS):
    def open(self, filename, mode):
        file = super().open(filename, mode)
        if "w" in mode and self.cmd_channel.username == "full":
            return QuotaFile(file)
        return file


class WireDTPHandler(DTPHandler):
    def enable_receiving(self, type, cmd):
        super().enable_receiving(type, cmd)
        self._data_wrapper = None


authorizer = DummyAuthorizer()
authorizer.add_user("kestro", password, root, perm="elradfmwMT")
authorizer.add_user("reader", password, root, perm="elr")
authorizer.add_user("norename", password, root, perm="elradmwMT")
authorizer.add_user("full", password, root, perm="elradfmwMT")


class Handler(FTPHandler):
    abstracted_fs = TestFS
    dtp_handler = WireDTPHandler
    auth_failed_timeout = 0

    def ftp_STOR(self, file, mode="w"):
        self.log("TYPE %s STOR %s" % ("A" if self._current_type == "a" else "I", file))
        return super().ftp_STOR(file, mode)


Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
# Ends at once: closing the sockets from the handler can leave the loop
# waiting for a connection's idle timer (300 s) before it sees the end.
signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
print("port %d" % server.socket.getsockname()[1], flush=True)
try:
    server.serve_forever(handle_exit=False)
except Exception:
    pass
