#!/usr/bin/env python3
"""First paint in the running browser under Xvfb, against Dillo.

Each browser is started afresh on a private Xvfb screen and left to settle;
then the user asks for a page from a local nginx (the Home button of each:
Veltra's home page is the address of the hotlist's first entry, Dillo's its
"home" setting) and the time runs until the last change of the
screen before it settles again: no change for two seconds while the browser
uses no more processor time. Pages: a small test page, a Debian Reference
chapter and the generated dense page. Prints the seconds of both, their ratio,
and the resident memory of each at start (window shown, no page) and with the
page shown.

    first_paint.py WVELTRA [RUNS]
"""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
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
types {{ text/html html; image/png png; image/gif gif; text/plain txt; text/css css;
        application/octet-stream bin; }}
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
        # -noreset: without it the server resets whenever its last client
        # leaves (between two browsers, or after xdotool when the browser
        # has not connected yet), which puts the pointer back at the centre
        # and the click on no button.
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24",
                                      "-fbdir", self.dir, "-nolisten", "tcp", "-noreset"],
                                     stderr=subprocess.DEVNULL)
        self.file = os.path.join(self.dir, "Xvfb_screen0")
        end = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}") and time.time() < end:
            time.sleep(0.05)

    def digest(self):
        """What the screen shows: the frame buffer's bytes."""
        with open(self.file, "rb") as f:
            return f.read()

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


def settle(screen, proc, start, last, wait_for_change=True):
    """The times of the first and the last change of the screen from `last`
    since `start` once it has settled (None when the program ended or the time
    ran out)."""
    first_change, last_change, cpu_at_change = None, None, cpu_seconds(proc.pid)
    quiet_since = start
    while time.monotonic() - start < TIMEOUT:
        time.sleep(0.001)
        d = screen.digest()
        now = time.monotonic()
        if d != last:
            last, last_change, quiet_since = d, now, now
            first_change = first_change or now
            cpu_at_change = cpu_seconds(proc.pid)
            continue
        if (last_change or not wait_for_change) and now - quiet_since >= SETTLE:
            cpu = cpu_seconds(proc.pid)
            if cpu is not None and cpu - cpu_at_change < 0.05:
                return first_change, last_change
            quiet_since, cpu_at_change = now, cpu
        if proc.poll() is not None:
            return None
    return None


def release(env):
    """Releases the pressed button where the pointer is (which clicks it),
    from another thread; returns a function giving the time the release had
    been sent (None until then)."""
    sent = []

    def run():
        subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
        sent.append(time.monotonic())

    threading.Thread(target=run, daemon=True).start()
    return lambda: sent[0] if sent else None


def veltra_home(home, url, env):
    """Veltra's settings in `home`, which `env` makes it read: its home page
    (the hotlist's first entry) is `url`."""
    with open(os.path.join(home, "wveltra.ini"), "w") as f:
        f.write(f"[HotList]\nURL0={url}\n")
    env["VELTRA_HOME"] = home


def end_browser(screen, proc, env, blank):
    """Stops a browser started in a session of its own, with the pointer moved
    off its window, and waits until the screen is `blank` again before the
    next start."""
    subprocess.run(["xdotool", "mousemove", "1000", "750"], env=env, check=False)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except OSError:
        pass
    try:
        proc.wait(3)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    end = time.time() + 5
    while screen.digest() != blank and time.time() < end:
        time.sleep(0.02)


def clean_up(work, *servers):
    """Stops the servers that were started (None for one that was not) and
    removes the work folder."""
    for server in servers:
        if server:
            server.stop()
    shutil.rmtree(work, ignore_errors=True)


def first_paint(screen, argv, env, button):
    """Seconds from the click on the Home button to the last change before
    the screen settles, and the resident memory at start and then. The
    pointer rests on the button from the start and presses it before the
    measuring, so that neither hovering nor the pressed look is counted; the
    release, which asks for the page, is made while the screen is watched."""
    blank = screen.digest()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        subprocess.run(["xdotool", "mousemove"] + button, env=env, check=True)
        if settle(screen, proc, time.monotonic(), blank) is None:
            return None, 0.0, 0.0
        # Once more with the window shown, and checked: a press anywhere
        # else asks for no page and the run would only time out.
        subprocess.run(["xdotool", "mousemove"] + button, env=env, check=True)
        if settle(screen, proc, time.monotonic(), screen.digest(), wait_for_change=False) is None:
            return None, 0.0, 0.0
        where = subprocess.run(["xdotool", "getmouselocation"], env=env, check=True,
                               capture_output=True, text=True).stdout.split()
        if where[:2] != [f"x:{button[0]}", f"y:{button[1]}"]:
            print(f"first paint: the pointer is at {' '.join(where[:2])}, not on the button",
                  file=sys.stderr, flush=True)
            return None, 0.0, 0.0
        at_start = resident_mb(proc.pid)
        subprocess.run(["xdotool", "mousedown", "1"], env=env, check=True)
        if settle(screen, proc, time.monotonic(), screen.digest(), wait_for_change=False) is None:
            return None, at_start, 0.0
        before = screen.digest()
        start = time.monotonic()
        sent = release(env)
        changes = settle(screen, proc, start, before)
        if changes is None or sent() is None:
            return None, at_start, 0.0
        return max(changes[1] - sent(), 0.0), at_start, resident_mb(proc.pid)
    finally:
        end_browser(screen, proc, env, blank)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    # Stopped from outside, it still stops what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    veltra = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for tool in ("Xvfb", "dillo", "nginx", "xdotool"):
        if not shutil.which(tool):
            print(f"first paint: {tool} is missing (scripts/bench-packages.txt)")
            return 1
    work = tempfile.mkdtemp(prefix="veltra-first-paint-")
    os.chmod(work, 0o755)  # nginx's workers read the pages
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
              f"{'start MB':>9} {'dillo':>6} {'ratio':>6} {'shown MB':>9} {'dillo':>6} {'ratio':>6}",
              flush=True)
        for name, path in pages:
            url = nginx.url(path)
            results = {}
            for browser in ("veltra", "dillo"):
                home = os.path.join(work, f"{browser}-{name}")
                os.mkdir(home)
                env = dict(base, HOME=home)
                if browser == "veltra":
                    veltra_home(home, url, env)
                    argv = [veltra]
                    # The Home button of the toolbar, the window being at the
                    # screen's corner.
                    button = ["147", "32"]
                else:
                    os.mkdir(os.path.join(home, ".dillo"))
                    with open(os.path.join(home, ".dillo", "dillorc"), "w") as f:
                        f.write(f"home={url}\n")
                    argv = ["dillo", "about:blank"]
                    button = ["113", "70"]
                times, start_mb, shown_mb = [], [], []
                for _ in range(runs if name != "dense" else 1):
                    t, m0, m1 = first_paint(screen, argv, env, button)
                    if t is None:
                        break
                    times.append(t)
                    start_mb.append(m0)
                    shown_mb.append(m1)
                results[browser] = (statistics.median(times) if times else None,
                                    max(start_mb) if start_mb else 0.0,
                                    max(shown_mb) if shown_mb else 0.0)
            v, d = results["veltra"], results["dillo"]
            ratio = lambda a, b, w: f"{a / b:{w}.2f}" if a and b else " " * (w - 1) + "-"
            fmt = lambda t: f"{t:9.2f}" if t is not None else "  timeout"
            print(f"{name:<10} {fmt(v[0])} {fmt(d[0])} {ratio(v[0], d[0], 7)} "
                  f"{v[1]:9.1f} {d[1]:6.1f} {ratio(v[1], d[1], 6)} "
                  f"{v[2]:9.1f} {d[2]:6.1f} {ratio(v[2], d[2], 6)}", flush=True)
        print("(ratio: veltra / dillo; target: first paint at most 1, memory at most 2)", flush=True)
    finally:
        clean_up(work, screen, nginx)
    return 0


if __name__ == "__main__":
    sys.exit(main())
