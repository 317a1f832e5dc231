#!/usr/bin/env python3
"""An SMTP server that answers with scripted bytes, for the replies no good
relay sends.

Usage: scripted_smtp_server.py DIR

DIR/script.json holds the greeting and, per command verb, the answers to its
first, second ... arrival (the last repeats); "." stands for the end of the
message after DATA:
  {"greeting": "220 hi\\r\\n", "replies": {"HELO": ["250 ok\\r\\n"], ...}}
"delay_ms" (optional) is a wait before every answer. An answer is the bytes (latin-1) to send; "" sends nothing; "CLOSE" closes the
connection. A verb without an entry gets "502 not scripted\\r\\n". After a
reply of class 3 to DATA, lines are taken as the message until the line ".".
The server listens on 127.0.0.1 at a port of the system's choice, written to
DIR/port once it listens. Everything received goes to DIR/received-N.txt, N
the connection's number from 1.
"""

import json
import os
import socketserver
import sys
import threading
import time

import serving

directory = sys.argv[1]
with open(os.path.join(directory, "script.json"), encoding="utf-8") as f:
    script = json.load(f)
lock = threading.Lock()
count = 0


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        global count
        with lock:
            count += 1
            number = count
        log = open(os.path.join(directory, "received-%d.txt" % number), "wb", buffering=0)
        seen = {}

        def answer(verb):
            answers = script["replies"].get(verb)
            if answers is None:
                return "502 not scripted\r\n"
            n = seen.get(verb, 0)
            seen[verb] = n + 1
            return answers[min(n, len(answers) - 1)]

        def send(text):
            time.sleep(script.get("delay_ms", 0) / 1000.0)
            if text == "CLOSE":
                return False
            if text:
                self.wfile.write(text.encode("latin-1"))
            return True

        self.connection.settimeout(10)
        try:
            if not send(script.get("greeting", "220 scripted\r\n")):
                return
            in_data = False
            while True:
                line = self.rfile.readline(65536)
                if not line:
                    return
                log.write(line)
                if in_data:
                    if line.rstrip(b"\r\n") != b".":
                        continue
                    in_data = False
                    verb = "."
                else:
                    verb = line.split(b" ", 1)[0].strip().upper().decode("latin-1")
                reply = answer(verb)
                if verb == "DATA" and reply.startswith("3"):
                    in_data = True
                if not send(reply):
                    return
        except OSError:
            pass
        finally:
            log.close()


serving.serve(Handler, directory)
