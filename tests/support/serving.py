"""Pieces the tests' Python servers share: telling the test the port, the
threaded server on 127.0.0.1 at a port of the system's choice, sending a
scripted reply chunk by chunk, and a reply that never ends."""

import os
import socketserver
import time


def publish_port(directory, port):
    """Writes `port` to DIR/port in one step, for the test that waits for it."""
    path = os.path.join(directory, "port")
    with open(path + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(path + ".tmp", path)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(handler, directory):
    """Serves connections with `handler` until stopped, once the port is told."""
    with Server(("127.0.0.1", 0), handler) as server:
        publish_port(directory, server.server_address[1])
        server.serve_forever()


def send_chunks(conn, reply):
    """Sends the reply's "chunks" (characters as bytes, latin-1) one by one,
    with its "delay_ms" between them."""
    delay = reply.get("delay_ms", 0) / 1000.0
    for i, chunk in enumerate(reply["chunks"]):
        if i and delay:
            time.sleep(delay)
        conn.sendall(chunk.encode("latin-1"))


def send_endless(conn, text):
    """Sends `text` (latin-1) again and again, as fast as the client takes it,
    until the client closes the connection (the send then fails)."""
    conn.settimeout(None)
    data = text.encode("latin-1")
    block = data * max(1, 65536 // len(data))
    while True:
        conn.sendall(block)
