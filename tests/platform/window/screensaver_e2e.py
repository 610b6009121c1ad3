#!/usr/bin/env python3
"""firedemo as xscreensaver runs it, on a virtual X server (Xvfb): a small X
client (this script, through libX11) makes and maps a window, and firedemo
is started with the window's id in XSCREENSAVER_WINDOW and standard input
at its end, as a screensaver program is. The picture must fill that window
at 4:3 on black, follow it when it is resized, map no window of its own,
take no keys, and end with status 0 on SIGTERM.

  screensaver_e2e.py FIREDEMO OUTDIR   exit 77 when Xvfb is absent"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import (XServer, isolated_environment, missing_tool, check, check_picture, failures,  # noqa: E402
                        fire_has_risen, logical_screen, near, PALETTE)

IS_VIEWABLE = 2


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Client:
    """A connection to the X server that makes the window a screensaver gets."""

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        ulong, vp = ctypes.c_ulong, ctypes.c_void_p
        x11.XOpenDisplay.restype, x11.XOpenDisplay.argtypes = vp, [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype, x11.XDefaultRootWindow.argtypes = ulong, [vp]
        x11.XCreateSimpleWindow.restype = ulong
        x11.XCreateSimpleWindow.argtypes = [vp, ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ulong, ulong]
        x11.XMapWindow.argtypes = [vp, ulong]
        x11.XResizeWindow.argtypes = [vp, ulong, ctypes.c_uint, ctypes.c_uint]
        x11.XDestroyWindow.argtypes = [vp, ulong]
        x11.XSync.argtypes = [vp, ctypes.c_int]
        x11.XQueryTree.argtypes = [vp, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                                   ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [vp, ulong, ctypes.POINTER(XWindowAttributes)]
        x11.XFree.argtypes = [vp]
        x11.XCloseDisplay.argtypes = [vp]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open " + display)
        self.root = x11.XDefaultRootWindow(self.display)

    def make_window(self, width, height):
        """A mapped window at the top left, white until someone draws."""
        window = self.x11.XCreateSimpleWindow(self.display, self.root, 0, 0, width, height, 0, 0, 0xFFFFFF)
        self.x11.XMapWindow(self.display, window)
        self.x11.XSync(self.display, 0)
        return window

    def resize(self, window, width, height):
        self.x11.XResizeWindow(self.display, window, width, height)
        self.x11.XSync(self.display, 0)

    def destroy(self, window):
        self.x11.XDestroyWindow(self.display, window)
        self.x11.XSync(self.display, 0)

    def viewable_windows(self, window=None):
        """Every mapped window in the tree under `window` (the root)."""
        window = self.root if window is None else window
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return set()
        found = set()
        for i in range(count.value):
            child = children[i]
            attributes = XWindowAttributes()
            if (self.x11.XGetWindowAttributes(self.display, child, ctypes.byref(attributes))
                    and attributes.map_state == IS_VIEWABLE):
                found.add(child)
                found |= self.viewable_windows(child)
        if children:
            self.x11.XFree(children)
        return found

    def close(self):
        self.x11.XCloseDisplay(self.display)


def picture_rect(width, height):
    """The largest 4:3 rectangle in the window, centred."""
    if width * 3 <= height * 4:
        w, h = width, (width * 3 + 2) // 4
    else:
        w, h = (height * 4 + 1) // 3, height
    return (width - w) // 2, (height - h) // 2, w, h


def wait_for_fire(x, window, size, timeout=20):
    """A screenshot of the window at this size with the fuel line drawn and
    the flames risen (as a few frames make them), or None when no
    screenshot shows them by the deadline."""
    deadline = time.monotonic() + timeout
    rect = picture_rect(*size)
    while time.monotonic() < deadline:
        shot = x.screenshot(str(window))
        if (shot is not None and (shot.width, shot.height) == size
                and near(shot.at(rect[0] + rect[2] // 2, rect[1] + rect[3] - 1), PALETTE[40])
                and fire_has_risen(logical_screen(shot, rect))):
            return shot
        time.sleep(0.05)
    return None


def check_window(x, window, size, outdir, name):
    shot = wait_for_fire(x, window, size)
    if not check(shot is not None, "%s: the window is %dx%d with the fuel line drawn" % ((name,) + size)):
        return
    x.save_png(str(window), os.path.join(outdir, name + ".png"))
    rect = picture_rect(*size)
    check_picture(logical_screen(shot, rect), name)
    x0, y0, w, h = rect
    margin = [(px, py) for py in range(0, size[1], 5) for px in range(0, size[0], 5)
              if not (x0 <= px < x0 + w and y0 <= py < y0 + h)]
    check(len(margin) > 0 and all(shot.at(px, py) == (0, 0, 0) for px, py in margin),
          "%s: black around the 4:3 picture at %s" % (name, rect))


def start(x, firedemo, window, home=None, display=None):
    """firedemo as xscreensaver starts it, with standard input at its end: a
    program that read its keys there would end at once. With `home` (an
    environment from isolated_environment), its home and XDG folders are
    those; with `display`, it connects there instead of to the server."""
    env = {k: v for k, v in x.env.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "FIREDEMO_DISPLAY")}
    env["XSCREENSAVER_WINDOW"] = hex(window)
    if display is not None:
        env["DISPLAY"] = display
    if home is not None:
        env.update((name, home[name]) for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                                   "XDG_STATE_HOME", "XDG_RUNTIME_DIR"))
    process = subprocess.Popen([firedemo, "--root"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    process.stdin.close()
    return process


def finish(process, what):
    """Checks that the process ends with status 0 and nothing on standard error."""
    try:
        status = process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
    err = process.stderr.read().decode(errors="replace")
    check(status == 0 and err == "", "%s ends it with status 0 (status %s, standard error %r)" % (what, status, err))


def scenario_picture_resize_and_sigterm(x, client, firedemo, outdir):
    window = client.make_window(640, 360)
    mapped_before = client.viewable_windows()
    process = start(x, firedemo, window)
    try:
        check_window(x, window, (640, 360), outdir, "screensaver wide")
        check(client.viewable_windows() == mapped_before, "no window of its own was mapped")
        client.resize(window, 660, 800)
        check_window(x, window, (660, 800), outdir, "screensaver tall")
        x.run("xdotool", "windowfocus", "--sync", str(window))
        x.run("xdotool", "key", "--window", str(window), "space")
        time.sleep(0.5)
        check(process.poll() is None,
              "neither the end of standard input nor the space bar ends it: the keys belong to the screensaver")
        check(client.viewable_windows() == mapped_before, "still no window of its own")
        process.send_signal(signal.SIGTERM)
        finish(process, "SIGTERM")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    client.destroy(window)


def scenario_window_destroyed(x, client, firedemo, sigterm_first):
    """xscreensaver ends a screensaver with SIGTERM and then destroys its
    window, without waiting; a window can also go without the signal."""
    window = client.make_window(400, 300)
    process = start(x, firedemo, window)
    try:
        check(wait_for_fire(x, window, (400, 300)) is not None, "the fire burns in a second window")
        if sigterm_first:
            process.send_signal(signal.SIGTERM)
        client.destroy(window)
        finish(process, "SIGTERM and the window destroyed at once" if sigterm_first else "the window destroyed")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def ending(process, limit=10):
    """The exit status (None when it had to be killed after `limit` seconds;
    a negative one when a signal ended it) and standard error."""
    try:
        status = process.wait(limit)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = None
    return status, process.stderr.read().decode(errors="replace")


def scenario_window_missing_or_destroyed_at_start(x, client, firedemo, home, runs=12):
    """A window id that names no window is one line naming it and status 1.
    A window destroyed 0-50 ms after the start (xscreensaver's own race when
    the mouse moves at once) ends the program with status 0 once it has seen
    the window, as a later destruction does, and as a missing window before
    it looked; never by a signal."""
    missing_line = "the X window 0x600099 to draw into does not exist"
    status, err = ending(start(x, firedemo, 0x600099, home))
    check(status == 1 and err.count("\n") == 1 and missing_line in err,
          "a window that does not exist: one line naming it, status 1 (status %s, %r)" % (status, err))
    endings = []
    for run in range(runs):
        window = client.make_window(400, 300)
        process = start(x, firedemo, window, home)
        time.sleep(0.050 * run / (runs - 1))  # when the window goes is what each run varies
        client.destroy(window)
        status, err = ending(process)
        endings.append(status)
        before_look = status == 1 and err.count("\n") == 1 and "to draw into does not exist" in err
        check((status == 0 and err == "") or before_look,
              "a window destroyed %.0f ms after the start: status 0, or 1 with one line if it was gone before "
              "the program looked (status %s, %r)" % (50 * run / (runs - 1), status, err))
    print("info: exit statuses of the runs whose window went 0-50 ms after the start: %s" % endings)


def scenario_no_server_grab(x, client, firedemo, outdir):
    """The X protocol between the program and the server, through xtrace:
    the fire is drawn, and no request holds the server for the program
    alone (a screensaver stopped while it held the server would freeze the
    whole desktop, the unlock dialog too)."""
    if os.environ.get("FIREDEMO_PROGRAM_IN_ROOT"):
        # The package's check runs the program in a clean system's root,
        # which cannot see the socket the trace listens on; the source
        # tree's run of this test checks it.
        print("skip: no trace of a program in another root")
        return
    if not check(shutil.which("xtrace") is not None, "xtrace is installed (tools/install-deps installs it)"):
        return
    # xtrace listens where an X server would, and makes no lock file: the
    # display number is taken with one, as servers take theirs, so that no
    # Xvfb started meanwhile takes it too; both go at the end.
    number, lock = None, None
    for n in range(90, 400):
        if os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        try:
            lock = os.open("/tmp/.X%d-lock" % n, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(lock, b"%10d\n" % os.getpid())
        os.close(lock)
        number = n
        break
    socket_path = "/tmp/.X11-unix/X%d" % number
    trace = os.path.join(outdir, "screensaver-trace.txt")
    if os.path.exists(trace):
        os.remove(trace)
    proxy = subprocess.Popen(["xtrace", "-n", "-k", "-d", x.display, "-D", ":%d" % number, "-o", trace],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=x.env)
    window = process = None
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path) and time.monotonic() < deadline:
            time.sleep(0.02)
        window = client.make_window(400, 300)
        process = start(x, firedemo, window, display=":%d" % number)
        check(wait_for_fire(x, window, (400, 300)) is not None, "through the trace: the fire burns in the window")
        process.send_signal(signal.SIGTERM)
        finish(process, "through the trace: SIGTERM")
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        proxy.terminate()
        proxy.wait(10)
        for path in (socket_path, "/tmp/.X%d-lock" % number):
            if os.path.exists(path):
                os.remove(path)
        if window is not None:
            client.destroy(window)
    with open(trace, errors="replace") as f:
        requests = f.read()
    check("MIT-SHM-Request(130,3)" in requests or "PutImage" in requests,
          "the trace holds the program's requests: the frames put into the window")
    check("GrabServer" not in requests, "no request grabs the server (trace in %s)" % trace)


def run_test(firedemo, outdir):
    if shutil.which("Xvfb") is None:
        return missing_tool("Xvfb")
    x = XServer()
    client = Client(x.display)
    home = isolated_environment()
    try:
        scenario_window_missing_or_destroyed_at_start(x, client, firedemo, home)
        scenario_picture_resize_and_sigterm(x, client, firedemo, outdir)
        scenario_window_destroyed(x, client, firedemo, sigterm_first=True)
        scenario_window_destroyed(x, client, firedemo, sigterm_first=False)
        scenario_no_server_grab(x, client, firedemo, outdir)
    finally:
        client.close()
        x.stop()
    print("%d failed" % len(failures))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2:
        return run_test(argv[0], argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
