#!/usr/bin/env python3
"""The running browser's own window under Xvfb, against a peer in the same run.

Each measure is taken in interleaved runs (Veltra, then its peer, afresh each
time) and printed as min/median/max of both and the ratio of the medians:

- Load to Disk of a 200 MB file through the window with its status bar, from a
  local nginx and from a local FTP server (pyftpdlib): a shift-click on a link
  of the shown page, the file name confirmed in the save dialog, seconds from
  the confirming key to the whole file on disk; against `curl -o`.
- A page of 200 inline GIFs (each a file of its own): seconds from the click on
  the link to the page to the last change of the screen; against Dillo.
- A 20 MB plain-text page: the same from the click on its link; against
  NetSurf.
- Processor time per Page Down on a long page; against Dillo.

Xvfb, xdotool, Dillo and NetSurf come from scripts/bench-packages.txt.

    window_bench.py WVELTRA [RUNS [MEASURES]]

MEASURES: a comma-separated choice of disk, gifs, text and pagedown (all).
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_paint as fp  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LARGE = 200 * 1000 * 1000
PAGE_DOWNS = 50
# Where the browsers' windows show the page (each at the screen's corner):
# the link image of the index pages covers it.
CLICK = ["400", "400"]
VELTRA_HOME = ["147", "32"]


def gif(width, height, colours, pixel):
    """A GIF of 7-bit colour indexes, written without compression: a clear
    code before the table would grow past 8-bit codes."""
    table = b"".join(bytes(c) for c in colours) + b"\0" * 3 * (128 - len(colours))
    out = [b"GIF89a", width.to_bytes(2, "little"), height.to_bytes(2, "little"),
           bytes([0xF6, 0, 0]), table, b",\0\0\0\0", width.to_bytes(2, "little"),
           height.to_bytes(2, "little"), b"\0\x07"]
    codes = bytearray()
    for y in range(height):
        for x in range(width):
            if len(codes) % 126 == 0:
                codes.append(128)
            codes.append(pixel(x, y))
    codes.append(129)
    for at in range(0, len(codes), 255):
        chunk = codes[at:at + 255]
        out.append(bytes([len(chunk)]) + bytes(chunk))
    out.append(b"\0;")
    return b"".join(out)


def write(root, name, data):
    with open(os.path.join(root, name), "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def link_page(target):
    """A page whose whole first screen is one image linked to `target`."""
    return f'<TITLE>Index</TITLE><A HREF="{target}"><IMG SRC="link.gif"></A>\n'


def make_site(root):
    write(root, "link.gif", gif(900, 640, [(40, 90, 200)], lambda x, y: 0))
    images = []
    for i in range(200):
        colours = [(i, 255 - i, (7 * i) % 256), (255, 255, 255)]
        write(root, f"img{i}.gif", gif(16, 16, colours, lambda x, y: (x // 4 + y // 4) % 2))
        images.append(f'<IMG SRC="img{i}.gif">')
    write(root, "gifs.html", "<TITLE>GIFs</TITLE><P>" + " ".join(images) + "\n")
    line = "A line of plain text, in a file that is one long page of such lines. "
    text, n = [], 0
    while n < 20 * 1000 * 1000:
        row = f"{len(text):8d} {line}\n"
        text.append(row)
        n += len(row)
    write(root, "text.txt", "".join(text))
    paragraphs = "".join(f"<P>Paragraph {i}: some words with <B>bold</B>, <I>italic</I> and a "
                         f'<A HREF="gifs.html">link</A>, and more words to wrap the line once '
                         f"or twice across the window of the browser.\n" for i in range(3000))
    write(root, "long.html", "<TITLE>Long</TITLE>" + paragraphs)
    for name in ("gifs.html", "text.txt", "long.html", "large.bin"):
        write(root, f"to-{name}.html", link_page(name))
    with open(os.path.join(root, "large.bin"), "wb") as f:
        block = bytes(range(256)) * 4096
        for _ in range(LARGE // len(block)):
            f.write(block)
        f.write(block[:LARGE % len(block)])


class Ftp:
    def __init__(self, work, large):
        self.dir = os.path.join(work, "ftp")
        os.makedirs(os.path.join(self.dir, "anon"))
        os.makedirs(os.path.join(self.dir, "user"))
        os.link(large, os.path.join(self.dir, "anon", "large.bin"))
        server = os.path.join(TOP, "tests", "support", "ftp_server.py")
        # The server is the system's own package, for the system's python.
        self.proc = subprocess.Popen(["/usr/bin/python3", server, self.dir, "joe", "secret"],
                                     stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.dir, "port")
        end = time.time() + 10
        while time.time() < end and not os.path.exists(port_file):
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read().strip())
        fp.wait_port(self.port)

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}/{path}"

    def stop(self):
        fp.stop(self.proc)


class Browser:
    """A browser started afresh on the screen, stopped when left."""

    def __init__(self, screen, argv, env, cwd=None):
        self.screen, self.env = screen, env
        self.blank = screen.digest()
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)

    def __enter__(self):
        self.xdo("mousemove", "1000", "750")
        if fp.settle(self.screen, self.proc, time.monotonic(), self.blank) is None:
            raise RuntimeError("the browser did not settle after its start")
        return self

    def __exit__(self, *_):
        fp.end_browser(self.screen, self.proc, self.env, self.blank)

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def quiet(self):
        if fp.settle(self.screen, self.proc, time.monotonic(), self.screen.digest(),
                     wait_for_change=False) is None:
            raise RuntimeError("the browser did not settle")

    def watch(self, start, sent):
        changes = fp.settle(self.screen, self.proc, start, self.before)
        if changes is None or sent() is None:
            raise RuntimeError("the screen did not settle")
        return max(changes[1] - sent(), 0.0)

    def press(self, where):
        """Seconds from the release of a button at `where` (which acts on
        the release) to the last change of the screen before it settles."""
        self.xdo("mousemove", *where)
        self.quiet()
        self.xdo("mousedown", "1")
        self.quiet()
        self.before = self.screen.digest()
        return self.watch(time.monotonic(), fp.release(self.env))

    def click(self, where):
        """Seconds from a click on a link at `where` (which acts on the
        press) to the last change of the screen before it settles."""
        self.xdo("mousemove", *where)
        self.quiet()
        self.before = self.screen.digest()
        start = time.monotonic()
        sent = []

        def run():
            sent.append(time.monotonic())
            subprocess.run(["xdotool", "click", "1"], env=self.env, check=True)

        threading.Thread(target=run, daemon=True).start()
        return self.watch(start, lambda: sent[0] if sent else None)

    def page_downs(self):
        """Processor seconds of one Page Down, over PAGE_DOWNS of them."""
        self.quiet()
        before = fp.cpu_seconds(self.proc.pid)
        for _ in range(PAGE_DOWNS):
            self.xdo("key", "Next")
            time.sleep(0.1)
        self.quiet()
        return (fp.cpu_seconds(self.proc.pid) - before) / PAGE_DOWNS


class Shown:
    """A browser started and showing `index`, for a `with` block."""

    def __init__(self, screen, name, veltra_argv, env, home, index):
        self.name = name
        self.home = home
        env = dict(env, HOME=home)
        if name == "veltra":
            fp.veltra_home(home, index, env)
            self.browser = Browser(screen, veltra_argv, env, cwd=home)
        elif name == "dillo":
            self.browser = Browser(screen, ["dillo", index], env, cwd=home)
        else:
            self.browser = Browser(screen, ["netsurf-gtk", index], env, cwd=home)

    def __enter__(self):
        b = self.browser.__enter__()
        if self.name == "veltra":
            b.press(VELTRA_HOME)
        return b

    def __exit__(self, *exc):
        self.browser.__exit__(*exc)


def load_to_disk(b, target):
    """Seconds from the key that confirms the save dialog (which offers the
    file's name in the browser's folder, that of `target`) to the whole file."""
    b.xdo("mousemove", *CLICK)
    b.quiet()
    b.xdo("keydown", "shift")
    b.xdo("click", "1")
    b.xdo("keyup", "shift")
    # The dialog's caret blinks: it is waited for by its title.
    b.xdo("search", "--sync", "--onlyvisible", "--name", "Save As")
    time.sleep(1.0)
    b.xdo("key", "Return")
    start = time.monotonic()
    while time.monotonic() - start < fp.TIMEOUT:
        try:
            if os.path.getsize(target) == LARGE:
                return time.monotonic() - start
        except OSError:
            pass
        time.sleep(0.001)
    raise RuntimeError("Load to Disk did not finish")


def curl(url, target):
    start = time.monotonic()
    subprocess.run(["curl", "-s", "-o", target, url], check=True)
    return time.monotonic() - start


def report(name, peer, veltra_times, peer_times):
    def three(t):
        return f"{min(t):.4f}/{statistics.median(t):.4f}/{max(t):.4f}" if t else "-"
    mine = statistics.median(veltra_times) if veltra_times else 0
    theirs = statistics.median(peer_times) if peer_times else 0
    ratio = f"{mine / theirs:7.2f}" if mine and theirs else "      -"
    print(f"{name:<20} {three(veltra_times):>26} {peer:>8} {three(peer_times):>26} {ratio}",
          flush=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    veltra_argv = [os.path.abspath(sys.argv[1])]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    measures = sys.argv[3].split(",") if len(sys.argv) > 3 else ["disk", "gifs", "text",
                                                                 "pagedown"]
    for tool in ("Xvfb", "xdotool", "dillo", "netsurf-gtk", "nginx", "curl"):
        if not shutil.which(tool):
            print(f"window bench: {tool} is missing (scripts/bench-packages.txt)")
            return 1
    work = tempfile.mkdtemp(prefix="veltra-window-")
    os.chmod(work, 0o755)
    nginx = ftp = screen = None
    try:
        root = os.path.join(work, "www")
        os.mkdir(root)
        make_site(root)
        nginx = fp.Nginx(root, work)
        ftp = Ftp(work, os.path.join(root, "large.bin"))
        write(root, "to-ftp.html", link_page(ftp.url("large.bin")))
        screen = fp.Screen(work)
        env = dict(os.environ, DISPLAY=screen.display)
        env.pop("QT_QPA_PLATFORM", None)
        count = 0

        def home(name):
            nonlocal count
            count += 1
            path = os.path.join(work, f"{name}-{count}")
            os.mkdir(path)
            return path

        print(f"{'work':<20} {'veltra min/med/max':>26} {'peer':>8} {'peer min/med/max':>26} "
              f"{'ratio':>7}", flush=True)
        for label, index in (("Load to Disk, HTTP", "to-large.bin.html"),
                             ("Load to Disk, FTP", "to-ftp.html")):
            if "disk" not in measures:
                break
            url = nginx.url("large.bin") if "HTTP" in label else ftp.url("large.bin")
            mine, theirs = [], []
            for _ in range(runs):
                h = home("veltra")
                target = os.path.join(h, "large.bin")
                with Shown(screen, "veltra", veltra_argv, env, h, nginx.url(index)) as b:
                    mine.append(load_to_disk(b, target))
                os.remove(target)
                target = os.path.join(home("curl"), "large.bin")
                theirs.append(curl(url, target))
                os.remove(target)
            report(label, "curl", mine, theirs)

        for label, index, peer in (("200 inline GIFs", "to-gifs.html.html", "dillo"),
                                   ("20 MB plain text", "to-text.txt.html", "netsurf")):
            if ("gifs" if "GIF" in label else "text") not in measures:
                continue
            times = {"veltra": [], peer: []}
            for _ in range(runs):
                for name in ("veltra", peer):
                    with Shown(screen, name, veltra_argv, env, home(name), nginx.url(index)) as b:
                        times[name].append(b.click(CLICK))
            report(label, peer, times["veltra"], times[peer])

        times = {"veltra": [], "dillo": []}
        for _ in range(runs if "pagedown" in measures else 0):
            for name in ("veltra", "dillo"):
                with Shown(screen, name, veltra_argv, env, home(name),
                           nginx.url("to-long.html.html")) as b:
                    b.click(CLICK)
                    times[name].append(b.page_downs())
        if "pagedown" in measures:
            report("CPU per Page Down", "dillo", times["veltra"], times["dillo"])
        print("(seconds; ratio: veltra / peer, medians; targets: Load to Disk at most 1.0, "
              "GIFs at most 2, plain text at most 1.0)", flush=True)
    finally:
        fp.clean_up(work, screen, ftp, nginx)
    return 0


if __name__ == "__main__":
    sys.exit(main())
