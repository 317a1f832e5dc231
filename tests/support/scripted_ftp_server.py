#!/usr/bin/env python3
"""An FTP server that answers with scripted bytes, for the replies no good
server sends.

Usage: scripted_ftp_server.py DIR

DIR/script.json holds one entry per control connection, in the order they
arrive (the last entry serves every later connection):
  [{"greeting": [ITEM...], "replies": {"USER": [[ITEM...], [ITEM...]], ...}}]
Each command verb maps to a list of answers: the n-th time the verb arrives
on the connection it gets the n-th answer (the last one repeats); a verb
without an entry gets "502 not scripted". An answer is a list of items:
  {"send": "text"}                 bytes (latin-1) on the control connection
  {"data": "bytes", "reset": false, "from": "127.0.0.1", "endless": ""}
                                   a data connection to the last PORT address,
                                   from the given local address, the bytes
                                   sent, then closed (with a reset when asked);
                                   with "endless" bytes, those follow again
                                   and again until the client closes
  {"endless": "bytes"}             those bytes on the control connection again
                                   and again until the client closes it
  {"close": true}                  closes the control connection
  {"sleep": ms}                    waits
The server listens on 127.0.0.1 at a port of the system's choice, written to
DIR/port once it listens. Every command line received goes to
DIR/commands.txt as "N LINE", N the connection's number from 1.
"""

import json
import os
import socket
import struct
import sys
import threading
import time

import serving

directory = sys.argv[1]
with open(os.path.join(directory, "script.json"), encoding="utf-8") as f:
    script = json.load(f)
lock = threading.Lock()
count = 0


def record(number, line):
    with lock:
        with open(os.path.join(directory, "commands.txt"), "ab") as log:
            log.write(b"%d " % number + line + b"\n")


def data_connection(port_arg, item):
    parts = [int(p) for p in port_arg.split(b",")]
    host = ".".join(str(p) for p in parts[:4])
    port = parts[4] * 256 + parts[5]
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind((item.get("from", "127.0.0.1"), 0))
        s.connect((host, port))
        s.sendall(item["data"].encode("latin-1"))
        if item.get("endless"):
            serving.send_endless(s, item["endless"])
        if item.get("reset"):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            s.shutdown(socket.SHUT_WR)
            s.settimeout(5)
            try:
                while s.recv(4096):
                    pass
            except OSError:
                pass
    except OSError:
        pass
    finally:
        s.close()


def run(conn, items, state):
    for item in items:
        if "send" in item:
            conn.sendall(item["send"].encode("latin-1"))
        elif "data" in item:
            data_connection(state["port"], item)
        elif "endless" in item:
            serving.send_endless(conn, item["endless"])
        elif "sleep" in item:
            time.sleep(item["sleep"] / 1000.0)
        elif item.get("close"):
            return False
    return True


def serve(conn, number):
    session = script[min(number, len(script)) - 1]
    state = {"port": b"127,0,0,1,0,0"}
    seen = {}
    conn.settimeout(30)
    buffered = b""
    try:
        if not run(conn, session.get("greeting", []), state):
            return
        while True:
            while b"\n" not in buffered:
                part = conn.recv(4096)
                if not part:
                    return
                buffered += part
            line, buffered = buffered.split(b"\n", 1)
            line = line.rstrip(b"\r")
            record(number, line)
            verb = line.split(b" ", 1)[0].upper().decode("latin-1")
            if verb == "PORT":
                state["port"] = line.split(b" ", 1)[1] if b" " in line else b""
            answers = session.get("replies", {}).get(verb)
            n = seen.get(verb, 0)
            seen[verb] = n + 1
            if not answers:
                conn.sendall(b"502 not scripted\r\n")
                continue
            if not run(conn, answers[min(n, len(answers) - 1)], state):
                return
    except OSError:
        pass
    finally:
        conn.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
serving.publish_port(directory, listener.getsockname()[1])
while True:
    conn, _ = listener.accept()
    count += 1
    threading.Thread(target=serve, args=(conn, count), daemon=True).start()
