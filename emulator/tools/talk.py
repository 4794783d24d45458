#!/usr/bin/env python3
"""Talk to korvanex-emulator (or any peer of the driver protocol) by hand.

  talk.py [--host H] [--port P] COMMAND [key=value ...]   one request on a fresh connection; values are JSON
                                                          when they parse as JSON, else text
  talk.py [--host H] [--port P] demo-read                 OpenSession on \\\\.\\COM3, readGoodsBase with progress,
                                                          getGoodsBase, CloseSession
"""
import argparse
import json
import socket
import struct
import time


def exchange(sock, request):
    body = json.dumps(request, ensure_ascii=False).encode("utf-8")
    sock.sendall(struct.pack(">i", len(body)) + body)
    header = read_exactly(sock, 4)
    (length,) = struct.unpack(">i", header)
    if length < 0 or length > 64 * 1024 * 1024:
        raise ValueError(f"announced length {length} refused")
    return json.loads(read_exactly(sock, length).decode("utf-8"))


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError("connection closed by the peer")
        data += chunk
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=50009)
    parser.add_argument("command")
    parser.add_argument("params", nargs="*")
    args = parser.parse_args()
    with socket.create_connection((args.host, args.port), timeout=15) as sock:
        if args.command == "demo-read":
            opened = exchange(sock, {"command": "OpenSession", "sessionKey": None, "model": "440F",
                                     "portName": "\\\\.\\COM3", "baudRate": 115200, "debug": False, "logPath": ""})
            print(opened)
            key = opened.get("sessionKey")
            if opened.get("result") != 0:
                return
            print(exchange(sock, {"command": "readGoodsBase", "sessionKey": key}))
            for _ in range(600):
                progress = exchange(sock, {"command": "getProgress", "sessionKey": key})
                print(progress)
                if progress.get("opStatus") != -1:
                    break
                time.sleep(0.5)
            print(json.dumps(exchange(sock, {"command": "getGoodsBase", "sessionKey": key}), ensure_ascii=False,
                             indent=2))
            print(exchange(sock, {"command": "CloseSession", "sessionKey": key}))
            return
        request = {"command": args.command}
        for param in args.params:
            key, _, value = param.partition("=")
            try:
                request[key] = json.loads(value)
            except ValueError:
                request[key] = value
        print(json.dumps(exchange(sock, request), ensure_ascii=False, indent=2))


if __name__ == "__main__":
    main()
