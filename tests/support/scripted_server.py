#!/usr/bin/env python3
"""A web server that answers each path with scripted bytes, for the replies
no good server sends.

Usage: scripted_server.py DIR

DIR/script.json maps a request path to a reply:
  {"/path": {"chunks": ["HTTP/1.0 2", "00 OK\\r\\n..."], "delay_ms": 50}}
Each chunk's characters are bytes (latin-1); the chunks go out one by one
with the delay between them, then the connection is closed. A reply with
"endless": "bytes" sends those bytes again and again after its chunks, as
fast as the client takes them, until the client closes the connection. Unknown paths get
a 404 reply. The server listens on 127.0.0.1 at a port of the system's
choice, written to DIR/port once it listens. The request line of each request
goes to DIR/requests.txt, the whole request head to DIR/request-N.txt.
"""

import json
import os
import socket
import socketserver
import sys
import threading

import serving

directory = sys.argv[1]
with open(os.path.join(directory, "script.json"), encoding="utf-8") as f:
    script = json.load(f)
lock = threading.Lock()
count = 0


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        global count
        conn = self.request
        conn.settimeout(10)
        head = b""
        try:
            while b"\r\n\r\n" not in head and b"\n\n" not in head and len(head) < 65536:
                part = conn.recv(4096)
                if not part:
                    break
                head += part
        except OSError:
            pass
        line = head.split(b"\n", 1)[0].rstrip(b"\r")
        with lock:
            count += 1
            number = count
            with open(os.path.join(directory, "requests.txt"), "ab") as log:
                log.write(line + b"\n")
            with open(os.path.join(directory, "request-%d.txt" % number), "wb") as out:
                out.write(head)
        parts = line.split(b" ")
        path = parts[1].decode("latin-1") if len(parts) > 1 else ""
        reply = script.get(path, {"chunks": ["HTTP/1.0 404 Not Found\r\n\r\nno such path\n"]})
        try:
            serving.send_chunks(conn, reply)
            if reply.get("endless"):
                serving.send_endless(conn, reply["endless"])
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass


serving.serve(Handler, directory)
