#!/usr/bin/python3
"""A real SMTP server (the system's aiosmtpd) that keeps what it receives.

Usage: smtp_server.py DIR

Listens on 127.0.0.1 at a port of the system's choice, written to DIR/port
once it listens. Each message accepted is stored as DIR/message-N.txt: the
HELO name, the reverse path and the recipients, one a line, then an empty
line and the message's bytes as received (transparency dots removed).
"""

import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP

import serving

directory = sys.argv[1]
count = 0


class Keeper:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        head = "%s\n%s\n%s\n\n" % (session.host_name, envelope.mail_from,
                                   " ".join(envelope.rcpt_tos))
        path = os.path.join(directory, "message-%d.txt" % count)
        with open(path + ".tmp", "wb") as out:
            out.write(head.encode("latin-1") + envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 Message accepted for delivery"


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Keeper(), hostname="relay.test"),
                                      "127.0.0.1", 0)
    serving.publish_port(directory, server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


asyncio.run(main())
