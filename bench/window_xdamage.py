#!/usr/bin/python3
"""Press to last repaint in the real window, seen from the X server.

Run inside an X server (bench/window-bench.sh starts one with xvfb-run -a).
Starts window_press on FILE, watches the DAMAGE extension's reports on the
root window (every repaint of every window lands there), and:

- first drawing: from the start of the process to the last repaint before
  the screen stays still for QUIET seconds;
- each press: moves the pointer onto the button, waits for stillness,
  presses and releases it through XTEST, and takes the time from the press
  to the last repaint before stillness again.

Between presses it times `kolvex --report` on the same file, so every ratio
is of neighbours in time. Prints one line per measurement and a summary as
key=value pairs; reads the window's peak memory from /proc.

    window_xdamage.py --press BIN --kolvex BIN [--ini INI] [--no-cache]
                      [--repeats N] [--buttons Command14,Command17,...] FILE
"""
import argparse
import os
import select
import subprocess
import sys
import threading
import time

from Xlib import X, display
from Xlib.ext import damage, xtest


class Watcher:
    def __init__(self):
        self.d = display.Display()
        if not self.d.has_extension("DAMAGE"):
            sys.exit("window_xdamage: the X server has no DAMAGE extension")
        self.d.damage_query_version()
        self.root = self.d.screen().root
        self.damage = self.root.damage_create(damage.DamageReportRawRectangles)
        self.code = self.d.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        self.d.sync()
        self.last = None

    def drain(self, timeout):
        """Handles events for up to timeout seconds; returns whether any came."""
        got = False
        end = time.monotonic() + timeout
        while True:
            while self.d.pending_events():
                ev = self.d.next_event()
                if ev.type == self.code:
                    self.last = time.monotonic()
                    got = True
            left = end - time.monotonic()
            if left <= 0:
                return got
            r, _, _ = select.select([self.d.fileno()], [], [], left)
            if r:
                self.d.pending_events()  # reads what arrived

    def until_still(self, quiet, limit=600):
        """Waits until no repaint came for quiet seconds; the last one's time."""
        start = time.monotonic()
        while time.monotonic() - start < limit:
            if not self.drain(quiet):
                return self.last
        sys.exit("window_xdamage: the screen never became still")

    def click(self, x, y, quiet):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        self.until_still(quiet)
        self.last = None
        t = time.monotonic()
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        end = self.until_still(quiet)
        return (end - t) if end else float("nan")


def proc_memory(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            if k in ("VmHWM", "VmRSS"):
                out[k] = int(v.split()[0]) / 1024  # MB
    return out


def report_seconds(kolvex, ini, file):
    args = [kolvex, "--report"] + (["--ini", ini] if ini else []) + [file]
    t = time.monotonic()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - t


def median(v):
    v = sorted(v)
    return v[len(v) // 2] if v else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--press", required=True)
    ap.add_argument("--kolvex", required=True)
    ap.add_argument("--ini", default="")
    ap.add_argument("--no-cache", action="store_true")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--buttons", default="Command14,Command17,Command6,Command20")
    ap.add_argument("--quiet", type=float, default=0.6)
    ap.add_argument("file")
    a = ap.parse_args()

    w = Watcher()
    report_first = report_seconds(a.kolvex, a.ini, a.file)
    args = [a.press] + (["--ini", a.ini] if a.ini else []) + (["--no-cache"] if a.no_cache else [])
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    t0 = time.monotonic()
    p = subprocess.Popen(args + [a.file], stdout=subprocess.PIPE, text=True, env=env)
    buttons = {}
    ready = threading.Event()

    def read():
        for line in p.stdout:
            f = line.split()
            if f and f[0] == "button":
                buttons[f[1]] = (int(f[2]), int(f[3]))
            elif f and f[0] == "ready":
                ready.set()

    threading.Thread(target=read, daemon=True).start()
    while not ready.is_set():
        w.drain(0.05)
        if p.poll() is not None:
            sys.exit("window_xdamage: window_press ended early")
    first = w.until_still(a.quiet) - t0
    print(f"first drawing {first:.3f} s, --report {report_first:.3f} s, "
          f"ratio {first / report_first:.2f}", flush=True)

    ratios = {}
    times = {}
    for k in range(a.repeats):
        for name in a.buttons.split(","):
            if name not in buttons:
                continue
            x, y = buttons[name]
            s = w.click(x, y, a.quiet)
            r = report_seconds(a.kolvex, a.ini, a.file)
            times.setdefault(name, []).append(s)
            ratios.setdefault(name, []).append(s / r)
            print(f"{name} press to last repaint {s:.3f} s, --report {r:.3f} s, "
                  f"ratio {s / r:.2f}", flush=True)
    mem = proc_memory(p.pid)
    p.terminate()
    p.wait(timeout=30)
    size_mb = os.path.getsize(a.file) / 2**20
    print(f"summary first_ratio={first / report_first:.2f} "
          + " ".join(f"{n}={median(times[n]):.3f}s/{median(ratios[n]):.2f}" for n in times)
          + f" all_median_ratio={median([x for v in ratios.values() for x in v]):.2f}"
          + f" peak_mb={mem.get('VmHWM', 0):.0f} file_mb={size_mb:.0f}"
          + f" bound_mb={2 * size_mb + 100:.0f}")


if __name__ == "__main__":
    main()
