#!/usr/bin/python3
"""A real FTP server (the system's pyftpdlib) for the tests.

Usage: ftp_server.py DIR USER PASSWORD

Serves DIR/anon to anonymous logins and DIR/user to USER with PASSWORD, on
127.0.0.1 at a port of the system's choice, written to DIR/port once it
listens. Every command line received goes to DIR/commands.txt (a password
as received, so that tests can check what was sent).
"""

import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import serving

directory, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
logging.basicConfig(level=logging.ERROR)


class RecordingHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(os.path.join(directory, "commands.txt"), "a", encoding="latin-1") as log:
            log.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)


authorizer = DummyAuthorizer()
authorizer.add_anonymous(os.path.join(directory, "anon"))
authorizer.add_user(user, password, os.path.join(directory, "user"), perm="elr")
RecordingHandler.authorizer = authorizer
RecordingHandler.banner = "Test FTP server ready."
RecordingHandler.encoding = "latin-1"
# A refused password is answered at once.
RecordingHandler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", 0), RecordingHandler)
serving.publish_port(directory, server.socket.getsockname()[1])
server.serve_forever()
