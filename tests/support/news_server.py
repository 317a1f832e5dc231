#!/usr/bin/python3
"""A real news server (the system's INN) for the tests.

Usage: news_server.py DIR

Writes a private INN tree below DIR/inn (configuration, active file, history,
spool, logs), starts innd on 127.0.0.1 at a free port, posts the articles of
the group veltra.test through its reader, and writes the port to DIR/port once
they are there. innd runs as the user who runs this script (as "news" when
that is root, which innd insists on). SIGTERM stops innd.
"""

import os
import pwd
import grp
import shutil
import signal
import socket
import subprocess
import sys
import time

BIN = "/usr/lib/news/bin"
GROUP = "veltra.test"

# The test articles: plain, one with a folded References header and
# dot-stuffed lines, one with bytes of 0x80 and up, one with a long thread.
ARTICLES = [
    b"From: Ann Example <ann@example.test>\r\n"
    b"Newsgroups: veltra.test\r\n"
    b"Subject: First article\r\n"
    b"Message-ID: <first@veltra.test>\r\n"
    b"Organization: Veltra tests\r\n"
    b"\r\n"
    b"The first article of the group.\r\n"
    b"See also <other@veltra.test> for more.\r\n",
    b"From: bob@example.test (Bob Example)\r\n"
    b"Newsgroups: veltra.test\r\n"
    b"Subject: Re: First article\r\n"
    b"Message-ID: <second@veltra.test>\r\n"
    b"References: <first@veltra.test>\r\n"
    b"\t<other@veltra.test>\r\n"
    b"\r\n"
    b"A reply.\r\n"
    b".a line that begins with a dot\r\n"
    b".\r\n"
    b"last line\r\n",
    b"From: Chlo\xc3\xa9 <chloe@example.test>\r\n"
    b"Newsgroups: veltra.test\r\n"
    b"Subject: Caf\xc3\xa9 au lait\r\n"
    b"Message-ID: <third@veltra.test>\r\n"
    b"Content-Type: text/plain; charset=utf-8\r\n"
    b"\r\n"
    b"Stra\xc3\x9fe \xe2\x82\xac and \xff\xfe bytes.\r\n",
    # A References header folded over 30 ids; joined, its 512th byte falls
    # inside the 24th.
    b"From: Ann Example <ann@example.test>\r\n"
    b"Newsgroups: veltra.test\r\n"
    b"Subject: Long thread\r\n"
    b"Message-ID: <fourth@veltra.test>\r\n"
    b"References: <ref-01@veltra.test>\r\n"
    + b"".join(b"\t<ref-%02d@veltra.test>\r\n" % n for n in range(2, 31))
    + b"\r\n"
    b"Deep in a thread.\r\n",
]

top = os.path.abspath(sys.argv[1])
tree = os.path.join(top, "inn")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def write(name, text):
    path = os.path.join(tree, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def configure(port, user, group):
    paths = {
        "pathnews": "/usr/lib/news",
        "pathbin": BIN,
        "pathcontrol": BIN + "/control",
        "pathfilter": "/etc/news/filter",
        "pathetc": tree + "/etc",
        "pathdb": tree + "/db",
        "pathrun": tree + "/run",
        "pathlog": tree + "/log",
        "pathhttp": tree + "/http",
        "pathspool": tree + "/spool",
        "patharticles": tree + "/spool/articles",
        "pathoverview": tree + "/spool/overview",
        "pathincoming": tree + "/spool/incoming",
        "pathoutgoing": tree + "/spool/outgoing",
        "patharchive": tree + "/spool/archive",
        "pathtmp": tree + "/spool/incoming/tmp",
    }
    for p in paths.values():
        if p.startswith(tree):
            os.makedirs(p, exist_ok=True)
    settings = dict(paths)
    settings.update({
        "domain": "veltra.test",
        "pathhost": "veltra.test",
        "bindaddress": "127.0.0.1",
        "port": str(port),
        "nnrpdpostport": str(port),
        "runasuser": user,
        "runasgroup": group,
        "mta": '"/bin/true"',
        "mailcmd": "/bin/true",
        "ovmethod": "tradindexed",
        "hismethod": "hisv6",
        "enableoverview": "true",
        "doinnwatch": "false",
        "pgpverify": "false",
        "noreader": "false",
        "readerswhenstopped": "false",
        "wipcheck": "0",
        "wipexpire": "0",
        "artcutoff": "0",
        "addinjectionpostinghost": "false",
        "checkincludedtext": "false",
        "logipaddr": "false",
        # The readers must not be turned away while the machine is busy
        # (parallel builds and tests): no load limit.
        "nnrpdloadlimit": "0",
    })
    write("etc/inn.conf", "".join("%s: %s\n" % kv for kv in settings.items()))
    write("etc/readers.conf",
          'auth "all" {\n  hosts: "*"\n  default: "<tester>"\n}\n'
          'access "all" {\n  users: "<tester>"\n  newsgroups: "*"\n  access: RPA\n}\n')
    write("etc/storage.conf", "method tradspool {\n  newsgroups: *\n  class: 0\n}\n")
    # No feed peers: every connection gets the reader.
    write("etc/incoming.conf", "")
    write("etc/newsfeeds", "ME:*::\n")
    for name in ("inn-secrets.conf", "expire.ctl", "control.ctl", "control.ctl.local",
                 "distrib.pats", "distributions", "moderators", "localgroups",
                 "passwd.nntp", "subscriptions"):
        if os.path.exists("/etc/news/" + name):
            shutil.copy("/etc/news/" + name, os.path.join(tree, "etc", name))
    write("db/active",
          "control 0000000000 0000000001 n\n"
          "control.cancel 0000000000 0000000001 n\n"
          "junk 0000000000 0000000001 n\n"
          "%s 0000000000 0000000001 y\n" % GROUP)
    write("db/active.times", "")
    write("db/newsgroups", "%s\tThe test group\n" % GROUP)
    write("db/history", "")


def environment():
    env = dict(os.environ)
    env["INNCONF"] = tree + "/etc/inn.conf"
    return env


def chown_tree(uid, gid):
    for root, dirs, files in os.walk(tree):
        for name in dirs + files:
            os.lchown(os.path.join(root, name), uid, gid)
    os.lchown(tree, uid, gid)


def read_line(f):
    return f.readline().decode("latin-1")


def post_all(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    f = s.makefile("rb")
    greeting = read_line(f)
    if not greeting.startswith("200"):
        raise RuntimeError("greeting: " + greeting)
    for article in ARTICLES:
        s.sendall(b"POST\r\n")
        reply = read_line(f)
        if not reply.startswith("340"):
            raise RuntimeError("POST: " + reply)
        body = article.split(b"\r\n")
        stuffed = b"\r\n".join(b"." + l if l.startswith(b".") else l for l in body)
        s.sendall(stuffed + b".\r\n")
        reply = read_line(f)
        if not reply.startswith("240"):
            raise RuntimeError("posted: " + reply)
    # The articles are filed a moment after they are accepted.
    for _ in range(100):
        s.sendall(b"GROUP %s\r\n" % GROUP.encode())
        reply = read_line(f).split()
        if len(reply) > 1 and reply[0] == "211" and int(reply[1]) >= len(ARTICLES):
            break
        time.sleep(0.05)
    s.sendall(b"QUIT\r\n")
    s.close()


def main():
    if os.getuid() == 0:
        user, group = "news", "news"
    else:
        user = pwd.getpwuid(os.getuid()).pw_name
        group = grp.getgrgid(os.getgid()).gr_name
    innd = None

    def stop(*_):
        if innd and innd.poll() is None:
            innd.terminate()
            try:
                innd.wait(5)
            except subprocess.TimeoutExpired:
                innd.kill()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    for _ in range(5):
        port = free_port()
        if os.path.exists(tree):
            shutil.rmtree(tree)
        configure(port, user, group)
        if os.getuid() == 0:
            # The private folder is open to the news user, who owns the tree.
            os.chmod(top, 0o755)
            chown_tree(pwd.getpwnam(user).pw_uid, grp.getgrnam(group).gr_gid)
        subprocess.run([BIN + "/makedbz", "-i", "-o", "-f", tree + "/db/history"],
                       env=environment(), check=True, stdout=subprocess.DEVNULL)
        innd = subprocess.Popen([BIN + "/innd", "-f"], env=environment(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if innd.poll() is not None:
                    break
                time.sleep(0.05)
        if innd.poll() is None:
            break
    try:
        post_all(port)
        with open(os.path.join(top, "port.tmp"), "w") as f:
            f.write(str(port))
        os.rename(os.path.join(top, "port.tmp"), os.path.join(top, "port"))
    except BaseException:
        # A server that could not be readied is not left running.
        if innd.poll() is None:
            innd.kill()
            innd.wait()
        raise
    innd.wait()


main()
