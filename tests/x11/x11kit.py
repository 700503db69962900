"""Kodal on a real X server, driven as a person drives it.

Xvfb gives the display, a private session bus carries the accessibility bus,
and Kodal runs from a root folder of its own (a copy of the built program).
Input goes through the X server (xdotool, XTEST): real pointer moves, clicks
and keys. Windows and controls are found the way a screen reader finds them,
over AT-SPI, and clicked at the place AT-SPI reports.

Run the tests under `dbus-run-session` so the bus is theirs alone.
"""

import fnmatch
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

TIMEOUT = float(os.environ.get("KODAL_X11_TIMEOUT", "30"))


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def wait_for(what, probe, timeout=TIMEOUT, interval=0.1):
    """Calls probe until it returns something true; fails naming what after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        time.sleep(interval)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


class Display:
    """An Xvfb server on a free display number; DISPLAY is set for children."""

    def __init__(self, work, size="1280x800x24"):
        self.log = os.path.join(work, "xvfb.log")
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(self.log, "w"))
        os.close(write_end)
        number = b""
        end = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            fail("Xvfb did not start: " + open(self.log).read())
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        # A window manager, as on every desktop: it gives the keyboard to the
        # window in front when another closes, and to a window clicked.
        # On a loaded machine it may fail to take the display the first time:
        # a window manager that ended is started again.
        self.wm_log = os.path.join(work, "openbox.log")
        self.wm = None
        end = time.monotonic() + 60
        while not self._managed():
            if self.wm is None or self.wm.poll() is not None:
                self.wm = subprocess.Popen(["openbox", "--sm-disable"],
                                           stdout=subprocess.DEVNULL,
                                           stderr=open(self.wm_log, "a"))
            if time.monotonic() > end:
                fail("timed out waiting for the window manager: " + open(self.wm_log).read())
            time.sleep(0.2)

    @staticmethod
    def _managed():
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                           text=True)
        return "window id" in r.stdout

    def close(self):
        for proc in (self.wm, self.proc):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()


class Node:
    """An accessible object as a screen reader sees it."""

    def __init__(self, acc):
        self.acc = acc

    @property
    def name(self):
        return self.acc.name or ""

    @property
    def role(self):
        return self.acc.getRoleName()

    def children(self):
        out = []
        for i in range(self.acc.childCount):
            child = self.acc.getChildAtIndex(i)
            if child is not None:
                out.append(Node(child))
        return out

    def states(self):
        return self.acc.getState()

    def showing(self):
        s = self.states()
        return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)

    def enabled(self):
        return self.states().contains(pyatspi.STATE_ENABLED)

    def focused(self):
        return self.states().contains(pyatspi.STATE_FOCUSED)

    def selected(self):
        return self.states().contains(pyatspi.STATE_SELECTED)

    def checked(self):
        return self.states().contains(pyatspi.STATE_CHECKED)

    def extents(self):
        """(x, y, width, height) on the screen."""
        try:
            e = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            return (0, 0, 0, 0)
        return (e.x, e.y, e.width, e.height)

    def text(self):
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return ""

    def actions(self):
        try:
            a = self.acc.queryAction()
            return [a.getName(i) for i in range(a.nActions)]
        except NotImplementedError:
            return []

    def walk(self, showing_only=True, depth=0, limit=4000):
        """Every descendant (depth first), skipping hidden branches; lists of
        more than limit items are not entered."""
        if depth > 60:
            return
        if self.acc.childCount > limit:
            return
        for child in self.children():
            if showing_only and not child.showing():
                continue
            yield child
            yield from child.walk(showing_only, depth + 1, limit)

    def find(self, role=None, name=None, showing_only=True, timeout=TIMEOUT):
        """The first descendant with this role and name (a name ending in '*'
        is a prefix); waits until it appears."""
        def probe():
            for node in self.walk(showing_only):
                if role is not None and node.role != role:
                    continue
                if name is not None:
                    if name.endswith("*"):
                        if not node.name.startswith(name[:-1]):
                            continue
                    elif node.name != name:
                        continue
                return node
            return None
        return wait_for("%s %r" % (role or "control", name), probe, timeout)

    def find_all(self, role=None, showing_only=True):
        return [n for n in self.walk(showing_only) if role is None or n.role == role]

    def __repr__(self):
        return "<%s %r>" % (self.role, self.name)


# ---- what a screen reader reads ---------------------------------------------

# Roles of controls a person works with: each needs a name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text",
    "password text", "spin button", "slider", "list", "tree", "table", "tree table",
    "page tab", "link", "menu item", "check menu item", "radio menu item", "date editor",
}
# What a top-level window is (a hint or a tip is a label of its own).
WINDOW_ROLES = {"frame", "dialog", "alert", "window", "file chooser"}
# Parts of a list, tree or table: they may lie scrolled out of view.
SCROLLED_ROLES = {"list item", "table cell", "table column header", "table row header",
                  "tree item"}
# Roles Tab may stop at.
TAB_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text",
    "spin button", "slider", "list", "tree", "table", "tree table", "page tab list", "link",
    "date editor", "list item", "table cell", "page tab", "label",
}


def inside(inner, outer, slack=2):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return (x >= ox - slack and y >= oy - slack and x + w <= ox + ow + slack and
            y + h <= oy + oh + slack)


def read_window(window):
    """What is wrong with a window as a screen reader reads it: controls
    without a name, and controls placed outside the window or with no size."""
    problems = []
    frame = window.extents()
    for node in window.walk():
        role = node.role
        if role in CONTROL_ROLES and not node.name.strip() and not _labelled(node):
            parent = node.acc.parent
            problems.append("%s without a name (in %s %r)" %
                            (role, parent.getRoleName() if parent else "", parent.name
                             if parent else ""))
        if role == "label" and node.name:
            # A value is read as itself, not as its caption ("4", not "Files").
            for caption in _labels_of(node):
                if node.name.strip() == caption.strip().rstrip(":").strip():
                    problems.append("the value beside %r reads as its caption" % caption)
        x, y, w, h = node.extents()
        if role in CONTROL_ROLES and (w <= 0 or h <= 0):
            problems.append("%s %r shows with no size" % (role, node.name))
        elif (w > 0 and h > 0 and not inside((x, y, w, h), frame) and
              role not in SCROLLED_ROLES):
            problems.append("%s %r lies outside the window (%d,%d %dx%d; window %s)" %
                            (role, node.name, x, y, w, h, frame))
    return problems


def _labels_of(node):
    names = []
    for r in node.acc.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(r.getNTargets()):
                names.append(r.getTarget(i).name or "")
    return names


def _labelled(node):
    """Whether a named label names node (a combo box on Linux is read by its
    value and this relation)."""
    for r in node.acc.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(r.getNTargets()):
                if (r.getTarget(i).name or "").strip():
                    return True
    return False


def focused_in(window):
    """The control of window that has the keyboard focus: the outermost
    focused node that is a control (a scroll area's viewport and a list's
    current item report the focus too)."""
    for node in window.walk():
        if node.focused() and node.role not in ("page tab", "filler", "panel"):
            return node
    return None


def tab_order(window, limit=80):
    """Presses Tab until the focus comes back where it started; the controls
    it stopped at, in order. Fails when the focus leaves the window, stops at
    a control without a name or never comes back."""
    start = wait_for("a focused control in %r" % window.name, lambda: focused_in(window), 5)
    frame = window.extents()
    order = [start]
    seen = {_key(start)}
    for _ in range(limit):
        key("Tab")
        now = wait_for("a focused control after Tab in %r" % window.name,
                       lambda: focused_in(window), 5)
        if _key(now) == _key(start):
            return order
        if not now.name.strip() and not _labelled(now):
            fail("Tab stops at a %s without a name in %r" % (now.role, window.name))
        if not inside(now.extents(), frame):
            fail("Tab stops at %r outside the window %r" % (now, window.name))
        if _key(now) in seen:
            fail("Tab goes round %s without coming back to %r in %r" %
                 ([n.name for n in order], start.name, window.name))
        seen.add(_key(now))
        order.append(now)
    fail("Tab never came back to %r in %r" % (start.name, window.name))


def _key(node):
    return (node.role, node.name, node.extents())


# ---- real input ---------------------------------------------------------------

def active_title():
    """The title of the window that has the keyboard (empty when none)."""
    r = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True,
                       text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def move(x, y):
    xdotool("mousemove", "--sync", x, y)


def click_at(x, y, button=1, repeat=1):
    """A click as a hand makes it: the pointer comes to rest, the button goes
    down, the pointer drifts a pixel or two, the button comes up."""
    move(x, y)
    time.sleep(0.05)
    for i in range(repeat):
        xdotool("mousedown", button)
        move(x + 1, y)
        move(x + 2, y + 1)
        xdotool("mouseup", button)
        if i + 1 < repeat:
            move(x, y)
            time.sleep(0.03)


def click(node, button=1, repeat=1):
    x, y, w, h = node.extents()
    if w <= 0 or h <= 0:
        fail("%r has no place on the screen (%d,%d %dx%d)" % (node, x, y, w, h))
    click_at(x + w // 2, y + h // 2, button, repeat)


def key(*keys):
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.05)


def type_text(text):
    xdotool("type", "--delay", 20, text)


def screenshot(path):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    subprocess.run(["import", "-window", "root", path], check=False,
                   stderr=subprocess.DEVNULL)


# ---- Kodal ------------------------------------------------------------------------

class Kodal:
    """Kodal as installed (PREFIX/bin/kodal), started on the display with the
    accessibility bridge on. An install keeps its files in the per-user data
    folder: here XDG_DATA_HOME is a folder of the test, so the root folder is
    work/data/kodal, filled from PREFIX/share/kodal at the first start."""

    def __init__(self, prefix, work, args=("-logs",), env=None):
        self.prefix = prefix
        self.work = work
        self.data = os.path.join(work, "data")
        self.root = os.path.join(self.data, "kodal")
        self.images = os.path.join(self.root, "Images")
        os.makedirs(self.images, exist_ok=True)
        os.makedirs(os.path.join(self.root, "Logs"), exist_ok=True)
        self.run_dir = os.path.join(work, "run")
        os.makedirs(self.run_dir, mode=0o700, exist_ok=True)
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.proc = None
        self.out_path = os.path.join(work, "kodal.out")

    def cli(self, *args):
        return subprocess.run([os.path.join(self.prefix, "bin", "kodal-cli"), *map(str, args)],
                              check=True, capture_output=True, text=True).stdout

    def scan(self, source, image):
        """An image made by kodal-cli (image: a path below Images, without the ending)."""
        path = os.path.join(self.images, image + ".fsi.kvs")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.cli("scan", source, "-o", path)
        return path

    def environment(self):
        env = dict(os.environ)
        env.update({
            "XDG_RUNTIME_DIR": self.run_dir,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "HOME": os.path.join(self.work, "home"),
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "LC_ALL": "C.UTF-8",
            # Freed memory is filled, so a use after free shows even without
            # the sanitizers.
            "MALLOC_PERTURB_": "165",
        })
        os.makedirs(env["HOME"], exist_ok=True)
        env.update(self.extra_env)
        return env

    def start(self):
        self.out = open(self.out_path, "ab")
        self.proc = subprocess.Popen([os.path.join(self.prefix, "bin", "kodal"), *self.args],
                                     env=self.environment(), stdout=self.out,
                                     stderr=subprocess.STDOUT, cwd=self.work)
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def output(self):
        try:
            with open(self.out_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def log(self):
        """The run log of this run (log mode writes it as it goes)."""
        logs = sorted(
            (os.path.join(self.root, "Logs", f) for f in os.listdir(os.path.join(self.root, "Logs"))
             if f.endswith(".log")), key=os.path.getmtime)
        text = ""
        for path in logs:
            with open(path, "rb") as f:
                text += f.read().decode("utf-8", "replace")
        return text

    def check_alive(self):
        if not self.running():
            fail("Kodal ended (status %s):\n%s" % (self.proc.returncode, self.output()[-4000:]))

    def app(self, timeout=TIMEOUT):
        """Kodal's application node on the accessibility bus."""
        def probe():
            self.check_alive()
            desktop = pyatspi.Registry.getDesktop(0)
            # The list of applications is cached; a Kodal started again
            # may not be in the copy yet.
            try:
                desktop.clear_cache()
            except Exception:
                pass
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == self.proc.pid:
                        return Node(a)
                except Exception:
                    continue
            return None
        try:
            return wait_for("Kodal on the accessibility bus", probe, timeout)
        except Failure as e:
            apps = []
            try:
                desktop = pyatspi.Registry.getDesktop(0)
                for i in range(desktop.childCount):
                    a = desktop.getChildAtIndex(i)
                    apps.append("%s (%s)" % (a.name, a.get_process_id()))
            except Exception as error:
                apps.append("(%s)" % error)
            ps = subprocess.run(["ps", "-eo", "pid,ppid,etimes,args"], capture_output=True,
                                text=True).stdout
            ps = "\n".join(l for l in ps.splitlines() if "spi" in l or "dbus" in l)
            raise Failure("%s: Kodal %d, on the bus: %s\n%s" % (e, self.proc.pid, ", ".join(apps), ps))

    def window(self, name, timeout=TIMEOUT):
        """A showing top-level window whose title matches name ('*' matches any run)."""
        def probe():
            self.check_alive()
            for w in self.app().children():
                if (w.role in WINDOW_ROLES and w.showing() and
                        fnmatch.fnmatchcase(w.name, name)):
                    return w
            return None
        try:
            found = wait_for("window %r" % name, probe, timeout)
        except Failure as e:
            raise Failure("%s (windows: %s)" % (e, [w.name for w in self.windows()]))
        # A window just shown gets the keyboard a moment later, from the
        # window manager: keys pressed before then would go elsewhere.
        end = time.monotonic() + 3
        while time.monotonic() < end and not fnmatch.fnmatchcase(active_title(), found.name):
            time.sleep(0.05)
        return found

    def message_box(self, text, timeout=TIMEOUT):
        """A showing message box (alert or dialog) holding a label that starts with text."""
        def probe():
            self.check_alive()
            for w in self.windows():
                if w.role not in ("alert", "dialog"):
                    continue
                for n in w.walk():
                    if n.role == "label" and n.name.startswith(text):
                        return w
            return None
        return wait_for("message %r" % text, probe, timeout)

    def windows(self):
        return [w for w in self.app().children() if w.showing()]

    def menu_item(self, name, timeout=TIMEOUT):
        """A showing item of an open menu (a popup is a window of its own)."""
        def probe():
            self.check_alive()
            for w in self.windows():
                for n in w.walk():
                    if n.role.endswith("menu item") and n.name.replace("&", "") == name:
                        return n
            return None
        return wait_for("menu item %r" % name, probe, timeout)

    def choose(self, window, *path):
        """Opens the menu bar's first entry of path and clicks through the rest."""
        click(window.find("menu item", path[0]))
        for name in path[1:]:
            click(self.menu_item(name))

    def window_gone(self, name, timeout=TIMEOUT):
        def probe():
            self.check_alive()
            return not any(w.name == name for w in self.windows())
        wait_for("window %r to close" % name, probe, timeout)

    def x_window(self, title_regex, timeout=TIMEOUT):
        """The X window id of a visible window of this title."""
        def probe():
            self.check_alive()
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_regex],
                               capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[0] if ids else None
        return wait_for("X window %r" % title_regex, probe, timeout)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Sends sig and waits for the end; the exit status."""
        if not self.running():
            return self.proc.returncode if self.proc else None
        self.proc.send_signal(sig)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()


class Session:
    """One test: a work folder, a display, and Kodal. Screenshots of a failed
    test go to KODAL_X11_SHOTS (default: the work folder, kept on failure)."""

    def __init__(self, name, prefix=None, **kodal_args):
        self.name = name
        self.prefix = prefix or os.environ.get("KODAL_PREFIX") or sys.argv[1]
        self.work = tempfile.mkdtemp(prefix="kodal-x11-")
        self.display = Display(self.work)
        self.kodal = Kodal(self.prefix, self.work, **kodal_args)
        self.shots = os.environ.get("KODAL_X11_SHOTS", "")

    def shot(self, label):
        folder = self.shots or self.work
        path = os.path.join(folder, "%s-%s.png" % (self.name, label))
        screenshot(path)
        return path

    def folder(self, relative, files=None):
        """A folder below the work folder holding files {relative name: bytes}."""
        path = os.path.join(self.work, relative)
        os.makedirs(path, exist_ok=True)
        for name, data in (files or {}).items():
            p = os.path.join(path, name)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def stand_ins(self, *names):
        """Outside programs (xdg-open, audacious ...) as stand-ins on Kodal's
        PATH: each writes its name and arguments, one line a call, to
        work/calls and ends at once."""
        folder = os.path.join(self.work, "stand-ins")
        os.makedirs(folder, exist_ok=True)
        self.calls_file = os.path.join(self.work, "calls")
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\nprintf "%%s" "%s" >>"%s"\n'
                        'for a in "$@"; do printf " %%s" "$a" >>"%s"; done\n'
                        'echo >>"%s"\n' % (name, self.calls_file, self.calls_file,
                                             self.calls_file))
            os.chmod(path, 0o755)
        self.kodal.extra_env["PATH"] = folder + ":" + os.environ.get("PATH", "/usr/bin:/bin")

    def calls(self):
        try:
            with open(self.calls_file) as f:
                return f.read().splitlines()
        except (OSError, AttributeError):
            return []

    def close(self, failed):
        if failed:
            path = self.shot("failure")
            print("screenshot: " + path, file=sys.stderr)
            print("kodal output:\n" + self.kodal.output()[-6000:], file=sys.stderr)
            try:
                print("run log:\n" + self.kodal.log()[-3000:], file=sys.stderr)
            except OSError:
                pass
        self.kodal.kill()
        self.display.close()
        if not failed:
            shutil.rmtree(self.work, ignore_errors=True)


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")


def sanitizer_report(text):
    """The part of Kodal's output a sanitizer wrote, or None."""
    for mark in SANITIZER_MARKS:
        at = text.find(mark)
        if at >= 0:
            return text[max(0, at - 200):at + 3000]
    return None


def finish(kodal):
    """Ends a Kodal still running with SIGTERM; fails unless it ends with 0
    and no sanitizer spoke during the test."""
    if kodal.running():
        status = kodal.stop()
        if status != 0:
            fail("Kodal ended with %s at the end of the test" % status)
    report = sanitizer_report(kodal.output())
    if report:
        fail("a sanitizer reported:\n" + report)


def run(name, body, **kodal_args):
    """Runs body(session) and exits 0 when it passes, 1 with the reason otherwise."""
    session = None
    failed = True
    try:
        session = Session(name, **kodal_args)
        body(session)
        finish(session.kodal)
        failed = False
    except Failure as e:
        print("FAIL %s: %s" % (name, e), file=sys.stderr)
    except Exception:
        import traceback
        traceback.print_exc()
    finally:
        if session:
            session.close(failed)
    if failed:
        sys.exit(1)
    print("%s: passed" % name)
