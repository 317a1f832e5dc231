#!/usr/bin/python3
"""A real Gopher server (the system's gophernicus) for the tests.

Usage: gopher_server.py DIR

gophernicus serves one connection on its standard input and output, so this
accept loop starts one for each connection, serving DIR/root. It listens on
127.0.0.1 at a port of the system's choice, written to DIR/port once it
listens. The request line of each connection (peeked at, so the server reads
it as sent) goes to DIR/selectors.txt.
"""

import os
import socket
import subprocess
import sys
import threading

import serving

directory = sys.argv[1]
root = os.path.join(directory, "root")
lock = threading.Lock()


def record(conn):
    line = b""
    conn.settimeout(5)
    try:
        while b"\n" not in line and len(line) < 65536:
            line = conn.recv(65536, socket.MSG_PEEK)
            if not line:
                break
            if b"\n" not in line:
                threading.Event().wait(0.01)
    except OSError:
        pass
    conn.settimeout(None)
    if b"\n" not in line:
        return  # a probe of the port, or a request that never came
    with lock:
        with open(os.path.join(directory, "selectors.txt"), "ab") as log:
            log.write(line.split(b"\n", 1)[0].rstrip(b"\r") + b"\n")


def serve(conn, port):
    with conn:
        record(conn)
        # -nr: the tests may run as root; -ns: no syslog; -nv: no virtual
        # hosts; -nf -nd: no footer, no dates (the menus stay the same).
        subprocess.run(["/usr/sbin/gophernicus", "-h", "127.0.0.1", "-p", str(port), "-r", root,
                        "-nr", "-ns", "-nv", "-nf", "-nd"],
                       stdin=conn.fileno(), stdout=conn.fileno(), stderr=subprocess.DEVNULL)


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
port = listener.getsockname()[1]
serving.publish_port(directory, port)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn, port), daemon=True).start()
