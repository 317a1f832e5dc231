#!/usr/bin/env python3
"""A Gopher server that answers each selector with scripted bytes, for the
menus no good server sends.

Usage: scripted_gopher_server.py DIR

DIR/script.json maps a request line (selector, and a TAB and the words of a
search) to a reply:
  {"/menu": {"chunks": ["1A\\t/a\\th\\t70\\r\\n", ...], "delay_ms": 50, "reset": false}}
Each chunk's characters are bytes (latin-1); the chunks go out one by one
with the delay between them, then the connection is closed, or reset when
"reset" is true. A reply with "endless": "bytes" sends those bytes again and
again after its chunks until the client closes. Unknown selectors get an error menu. The server listens on
127.0.0.1 at a port of the system's choice, written to DIR/port once it
listens. Each request line goes to DIR/selectors.txt.
"""

import json
import os
import socket
import socketserver
import struct
import sys
import threading

import serving

directory = sys.argv[1]
with open(os.path.join(directory, "script.json"), encoding="utf-8") as f:
    script = json.load(f)
lock = threading.Lock()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        conn.settimeout(10)
        line = b""
        try:
            while b"\n" not in line and len(line) < 65536:
                part = conn.recv(4096)
                if not part:
                    break
                line += part
        except OSError:
            pass
        request = line.split(b"\n", 1)[0].rstrip(b"\r")
        with lock:
            with open(os.path.join(directory, "selectors.txt"), "ab") as log:
                log.write(request + b"\n")
        reply = script.get(request.decode("latin-1"),
                           {"chunks": ["3No such selector\t\terror.host\t1\r\n.\r\n"]})
        try:
            serving.send_chunks(conn, reply)
            if reply.get("endless"):
                serving.send_endless(conn, reply["endless"])
            if reply.get("reset"):
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
            else:
                conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass


serving.serve(Handler, directory)
