"""A seeded monkey: random clicks, double and right clicks, keys and shortcuts
over whatever Kodal window is in front, for a bounded time, with stand-ins
for the outside programs Kodal starts. It fails on a crash, an exit status
other than 0, or a sanitizer's report, and prints its seed and last events so
that the run can be repeated:

    KODAL_MONKEY_SEED=1234 KODAL_MONKEY_SECONDS=300 dbus-run-session -- \\
        /usr/bin/python3 tests/x11/monkey_test.py PREFIX

Kodal runs as the user running this script; as root, run it through
monkey.sh, which drops to an unprivileged user first (a file dialog clicked
at random can delete files).
"""

import collections
import os
import random
import subprocess
import sys
import time

import x11kit as k

SECONDS = float(os.environ.get("KODAL_MONKEY_SECONDS", "60"))
SEED = int(os.environ.get("KODAL_MONKEY_SEED", str(int(time.time() * 1000) % 1000000)))

KEYS = ["Tab", "shift+Tab", "Return", "Escape", "space", "Up", "Down", "Left", "Right",
        "Home", "End", "Prior", "Next", "BackSpace", "Delete", "F1", "F2", "ctrl+f", "ctrl+e",
        "alt+Return", "ctrl+b", "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "ctrl+Delete",
        "ctrl+Insert", "alt+Insert", "alt+f", "alt+o", "alt+h", "a", "x", "1"]
# Never typed: "/" and "~" would let a file dialog wander off.
TEXTS = ["abc", "disc", "*.mp3", "x y", "\u0416\u0443\u043a", "1234", ".."]


def fill(s):
    kodal = s.kodal
    s.stand_ins("xdg-open", "udisksctl", "audacious", "vlc", "far2l", "doublecmd", "eject",
                "gio", "kioclient5")
    kodal.scan(s.folder("a", {"song.mp3": "tune", "docs/report.doc": "r",
                              "descript.ion": "song.mp3 A song\n"}), "Music/discA")
    kodal.scan(s.folder("b", {"notes.txt": "text", "x\x1b[2Jy.txt": "odd",
                              "deep/er/est.txt": "d"}), "discB")
    kodal.scan(s.folder("c", {}), "Empty/nothing")


def controls(window):
    out = []
    try:
        for n in window.walk(limit=300):
            if n.role in k.CONTROL_ROLES or n.role in ("list item", "table cell", "label"):
                x, y, w, h = n.extents()
                if w > 0 and h > 0:
                    out.append((n.role, n.name, x + w // 2, y + h // 2))
    except Exception:
        pass
    return out


def front_geometry():
    try:
        wid = k.xdotool("getactivewindow").strip()
        out = k.xdotool("getwindowgeometry", "--shell", wid)
    except subprocess.CalledProcessError:
        return None
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def body(s):
    rng = random.Random(SEED)
    print("monkey seed=%d seconds=%g" % (SEED, SECONDS), flush=True)
    kodal = s.kodal
    fill(s)
    recent = collections.deque(maxlen=40)
    events = 0
    starts = 0
    end = time.monotonic() + SECONDS
    cache = (0.0, [])

    def start():
        nonlocal starts
        starts += 1
        kodal.start()
        k.wait_for("a Kodal window", lambda: kodal.running() and front_geometry(), 30)
        time.sleep(0.5)

    def failure(why):
        report = k.sanitizer_report(kodal.output())
        lines = ["%s (seed %d, after %d events, %d starts)" % (why, SEED, events, starts)]
        if report:
            lines.append("sanitizer report:\n" + report)
        lines.append("last events:\n  " + "\n  ".join(recent))
        k.fail("\n".join(lines))

    start()
    while time.monotonic() < end:
        if not kodal.running():
            code = kodal.proc.returncode
            if code != 0 or k.sanitizer_report(kodal.output()):
                failure("Kodal ended with status %s" % code)
            recent.append("(Kodal closed normally; started again)")
            start()
            continue
        if k.sanitizer_report(kodal.output()):
            failure("a sanitizer reported")
        choice = rng.random()
        try:
            if choice < 0.45:
                # A control of the windows in front, as AT-SPI places it.
                if time.monotonic() - cache[0] > 2.0:
                    found = []
                    try:
                        for w in kodal.windows()[-2:]:
                            found += controls(w)
                    except Exception:
                        found = []
                    cache = (time.monotonic(), found)
                if cache[1]:
                    role, name, x, y = rng.choice(cache[1])
                    kind = rng.choices(["click", "double", "right"], [8, 2, 1])[0]
                    recent.append("%s %s %r at %d,%d" % (kind, role, name[:40], x, y))
                    k.click_at(x, y, button=3 if kind == "right" else 1,
                               repeat=2 if kind == "double" else 1)
                    cache = (0.0, [])
                    events += 1
                    continue
            if choice < 0.65:
                g = front_geometry()
                if g:
                    x = g[0] + rng.randrange(max(g[2], 1))
                    y = g[1] + rng.randrange(max(g[3], 1))
                    kind = rng.choices(["click", "double", "right"], [6, 2, 2])[0]
                    recent.append("%s at %d,%d" % (kind, x, y))
                    k.click_at(x, y, button=3 if kind == "right" else 1,
                               repeat=2 if kind == "double" else 1)
                    events += 1
                    continue
            if choice < 0.92:
                key = rng.choice(KEYS)
                recent.append("key %s" % key)
                k.key(key)
            else:
                text = rng.choice(TEXTS)
                recent.append("type %r" % text)
                k.type_text(text)
            events += 1
        except subprocess.CalledProcessError as e:
            recent.append("(input failed: %s)" % e)
        except k.Failure:
            raise
        except Exception as e:  # AT-SPI objects vanish as windows close
            recent.append("(reading failed: %s)" % type(e).__name__)
    if not kodal.running() and kodal.proc.returncode != 0:
        failure("Kodal ended with status %s" % kodal.proc.returncode)
    status = kodal.stop()
    if status is None:
        failure("Kodal did not end after SIGTERM")
    if status != 0 or k.sanitizer_report(kodal.output()):
        failure("Kodal ended with status %s after SIGTERM" % status)
    print("monkey: %d events in %g s, %d starts, seed %d, outside programs called %d times" %
          (events, SECONDS, starts, SEED, len(s.calls())))


k.run("monkey", body)
