#!/usr/bin/env python3
"""First paint in the running browser under Xvfb, against Dillo.

Each browser is started as a user starts it, with a page from a local nginx
as its home page, on a private Xvfb screen. The first paint is the last change
of the screen before it settles: no change for two seconds while the browser
uses no more processor time. Pages: a small test page, a Debian Reference
chapter and the generated dense page. Prints the seconds of both, their ratio,
and the resident memory of each once the page is shown.

    first_paint.py WVELTRA [RUNS]
"""
import hashlib
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SETTLE = 2.0  # seconds without a change of the screen
TIMEOUT = 400.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def small_page():
    items = "".join(f"<LI>item {i}" for i in range(10))
    return ("<TITLE>Small</TITLE><H1>A small page</H1><P>A paragraph with <B>bold</B>, "
            "<I>italic</I> and a <A HREF=\"other.html\">link</A>.<UL>" + items + "</UL>"
            "<P>" + "Some words of plain text. " * 40 + "\n")


def dense_page(size=5 * 1024 * 1024 + 1):
    # The block of bench/pages.cpp's generated page.
    block = ("<H1>Heading one</H1><H2>two</H2><H3>three</H3><H4>four</H4><H5>five</H5>"
             "<H6>six</H6><H7>seven</H7><P>A paragraph with <B>bold</B>, <I>italic</I> and a "
             "<A HREF=\"other.html#part\" NAME=n>link</A> &amp; entities &lt;&gt; &eacute;.<BR>"
             "<ADDRESS>address</ADDRESS><BLOCKQUOTE>quote</BLOCKQUOTE><HR>"
             "<UL><LI>one<LI>two<OL><LI>nested<LI>list</OL></UL><DL><DT>term<DD>definition</DL>"
             "<MENU><LI>menu</MENU><DIR><LI>dir</DIR><DLC>dlc</DLC><IMG SRC=\"p.png\" ISMAP>"
             "<PRE>preformatted\n\ttext\n</PRE><XMP>x < y</XMP><LISTING>listing</LISTING>"
             "<COMMENT>comment</COMMENT><LINK HREF=x><NEXTID N=3><ISINDEX>\n")
    page = "<TITLE>Generated</TITLE>"
    parts = [page]
    n = len(page)
    while n < size:
        parts.append(block)
        n += len(block)
    return "".join(parts)


class Nginx:
    def __init__(self, root, work):
        self.port = free_port()
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off; worker_processes 1; pid {work}/nginx.pid;
error_log {work}/error.log; events {{ worker_connections 64; }}
http {{ access_log off; client_body_temp_path {work}/b; proxy_temp_path {work}/p;
fastcgi_temp_path {work}/f; uwsgi_temp_path {work}/u; scgi_temp_path {work}/s;
types {{ text/html html; image/png png; text/css css; }}
server {{ listen 127.0.0.1:{self.port}; root {root}; }} }}
""")
        self.proc = subprocess.Popen(["nginx", "-c", conf, "-p", work],
                                     stderr=subprocess.DEVNULL)
        wait_port(self.port)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def stop(self):
        stop(self.proc)


def wait_port(port, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Screen:
    def __init__(self, work):
        self.dir = os.path.join(work, "fb")
        os.mkdir(self.dir)
        for n in range(90, 200):
            if not os.path.exists(f"/tmp/.X{n}-lock"):
                break
        self.display = f":{n}"
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24",
                                      "-fbdir", self.dir, "-nolisten", "tcp"],
                                     stderr=subprocess.DEVNULL)
        self.file = os.path.join(self.dir, "Xvfb_screen0")
        end = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}") and time.time() < end:
            time.sleep(0.05)

    def digest(self):
        with open(self.file, "rb") as f:
            return hashlib.blake2b(f.read(), digest_size=16).digest()

    def stop(self):
        stop(self.proc)


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return None


def resident_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def first_paint(screen, argv, env):
    """Seconds from start to the last change before the screen settles, and
    the resident memory then."""
    blank = screen.digest()
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    last, last_change, cpu_at_change = blank, None, None
    try:
        while time.monotonic() - start < TIMEOUT:
            time.sleep(0.005)
            now = time.monotonic()
            d = screen.digest()
            if d != last:
                last, last_change, cpu_at_change = d, now, cpu_seconds(proc.pid)
                continue
            if last_change and now - last_change >= SETTLE:
                cpu = cpu_seconds(proc.pid)
                if cpu is not None and cpu - cpu_at_change < 0.05:
                    return last_change - start, resident_mb(proc.pid)
                last_change, cpu_at_change = now, cpu
            if proc.poll() is not None:
                return None, 0.0
        return None, 0.0
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except OSError:
            pass
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        # The screen is blank again before the next start.
        end = time.time() + 5
        while screen.digest() != blank and time.time() < end:
            time.sleep(0.02)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    veltra = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for tool in ("Xvfb", "dillo", "nginx"):
        if not shutil.which(tool):
            print(f"first paint: {tool} is missing (scripts/bench-packages.txt)")
            return 1
    work = tempfile.mkdtemp(prefix="veltra-first-paint-")
    nginx = screen = None
    try:
        root = os.path.join(work, "www")
        os.mkdir(root)
        with open(os.path.join(root, "small.html"), "w") as f:
            f.write(small_page())
        with open(os.path.join(root, "dense.html"), "w") as f:
            f.write(dense_page())
        reference = "/usr/share/debian-reference"
        pages = [("small", "small.html")]
        if os.path.isdir(reference):
            shutil.copytree(reference, os.path.join(root, "reference"), symlinks=False)
            pages.append(("reference", "reference/ch02.en.html"))
        pages.append(("dense", "dense.html"))
        nginx = Nginx(root, work)
        screen = Screen(work)
        base = dict(os.environ, DISPLAY=screen.display)
        base.pop("QT_QPA_PLATFORM", None)
        print(f"{'page':<10} {'veltra s':>9} {'dillo s':>9} {'ratio':>7} "
              f"{'veltra MB':>10} {'dillo MB':>9} {'ratio':>7}")
        for name, path in pages:
            url = nginx.url(path)
            results = {}
            for browser in ("veltra", "dillo"):
                home = os.path.join(work, f"{browser}-{name}")
                os.mkdir(home)
                env = dict(base, HOME=home)
                if browser == "veltra":
                    with open(os.path.join(home, "wveltra.ini"), "w") as f:
                        f.write(f"[Main]\nAutoload Home Page=yes\n[HotList]\nURL0={url}\n")
                    env["VELTRA_HOME"] = home
                    argv = [veltra]
                else:
                    argv = ["dillo", url]
                times, memory = [], []
                for _ in range(runs if name != "dense" else 1):
                    t, mb = first_paint(screen, argv, env)
                    if t is None:
                        break
                    times.append(t)
                    memory.append(mb)
                results[browser] = (statistics.median(times) if times else None,
                                    max(memory) if memory else 0.0)
            v, d = results["veltra"], results["dillo"]
            ratio = f"{v[0] / d[0]:7.2f}" if v[0] and d[0] else "      -"
            mratio = f"{v[1] / d[1]:7.2f}" if v[1] and d[1] else "      -"
            fmt = lambda t: f"{t:9.2f}" if t is not None else "  timeout"
            print(f"{name:<10} {fmt(v[0])} {fmt(d[0])} {ratio} {v[1]:10.1f} {d[1]:9.1f} {mratio}",
                  flush=True)
        print("(ratio: veltra / dillo; target: first paint at most 1, memory at most 2)")
    finally:
        if screen:
            screen.stop()
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
