#!/usr/bin/env python3
"""A small FTP server on loopback for the FTP upload tests.

Listens on 127.0.0.1 at a port the system picks, prints "PORT <n>" on stdout once it listens and runs until its
standard input is closed (so it never outlives the test program that started it).

    ftpserver.py --root DIR --account NAME PASSWORD PERM [--account ...] [--no-rename-over] [--hang-up-on CMD]

--no-rename-over makes the server refuse a rename onto an existing file, as some FTP servers do.
--hang-up-on CMD makes the server drop the connection without a reply when it receives the command CMD.
"""

import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class NoRenameOverHandler(FTPHandler):
    def ftp_RNTO(self, path):
        if self._rnfr and self.fs.lexists(path):
            self._rnfr = None
            self.respond("550 Destination file exists.")
            return None
        return super().ftp_RNTO(path)


def hanging_up_on(base, command):
    class HangUpHandler(base):
        def pre_process_command(self, line, cmd, arg):
            if cmd.upper() == command.upper():
                self.close()
                return None
            return super().pre_process_command(line, cmd, arg)

    return HangUpHandler


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--account", nargs=3, action="append", default=[], metavar=("NAME", "PASSWORD", "PERM"))
    parser.add_argument("--no-rename-over", action="store_true")
    parser.add_argument("--hang-up-on", default="")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)

    authorizer = DummyAuthorizer()
    for name, password, perm in args.account:
        authorizer.add_user(name, password, args.root, perm=perm)

    handler = NoRenameOverHandler if args.no_rename_over else FTPHandler
    if args.hang_up_on:
        handler = hanging_up_on(handler, args.hang_up_on)
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    handler.timeout = 60
    handler.passive_ports = None

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
