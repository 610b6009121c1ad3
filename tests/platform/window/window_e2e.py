#!/usr/bin/env python3
"""The window display as a user meets it, on a virtual X server (Xvfb):
the picture a person sees in screenshots, the keys typed into the window,
the close button, Ctrl-C, SIGTERM and SIGHUP.

  window_e2e.py FIREDEMO OUTDIR            the test; exit 77 when Xvfb is absent
  window_e2e.py --measure FIREDEMO OUTDIR  figures: first frame, space to exit, CPU, memory
  window_e2e.py --unavailable FIREDEMO     FIREDEMO_DISPLAY=window with no window system

Only the standard library: screenshots are read from xwd's format directly,
and the close request is sent through libX11 with ctypes. Standard input is
a pseudo-terminal, so that keys come from the window rather than from a
redirected input."""

import ctypes
import ctypes.util
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from e2e_env import SKIP, display_without_server, isolated_environment, missing_tool  # noqa: E402
from xserver import Xvfb, stop_process  # noqa: E402
TITLE = "fire demo"
SCREEN_SIZE = (1280, 1024)  # the virtual desktop: the first window is 3 x (320 x 240)
REPORT = b"\r\nIllegal function call in module FIREDEMO at address 0000:0001\r\n"
CLEAR_TERMINAL = b"\x1b[2J\x1b[H"

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


# ---------------------------------------------------------------- the palette

def widen(six):
    return (six << 2) | (six >> 4)


def palette_entries():
    """The default palette entries the demo shows, widened to 8 bits."""
    six = {0: (0, 0, 0)}
    greys = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
    for i, g in enumerate(greys):
        six[16 + i] = (g, g, g)
    first_wheel = [(0, 0, 63), (16, 0, 63), (31, 0, 63), (47, 0, 63), (63, 0, 63), (63, 0, 47),
                   (63, 0, 31), (63, 0, 16), (63, 0, 0), (63, 16, 0), (63, 31, 0), (63, 47, 0),
                   (63, 63, 0), (47, 63, 0), (31, 63, 0), (16, 63, 0)]
    for i, c in enumerate(first_wheel):
        six[32 + i] = c
    return {i: tuple(widen(v) for v in c) for i, c in six.items()}


PALETTE = palette_entries()
FLAME = set(range(40, 46))  # red (40) through yellow (44) to the hottest, 45
FUEL = 40


def near(a, b, tolerance=3):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def entry_of(rgb):
    """The palette entry whose colour this is, or None."""
    for i, c in PALETTE.items():
        if near(rgb, c):
            return i
    return None


# ------------------------------------------------------------- the X server


class Screenshot:
    """An xwd dump of a window, read pixel by pixel as (r, g, b)."""

    def __init__(self, data):
        header = struct.unpack(">25I", data[:100])
        header_size, pixmap_format, depth = header[0], header[2], header[3]
        self.width, self.height = header[4], header[5]
        byte_order, bits_per_pixel, self.bytes_per_line = header[7], header[11], header[12]
        ncolours = header[19]
        if pixmap_format != 2 or bits_per_pixel != 32 or depth < 24:
            raise ValueError("unexpected xwd format %d, %d bits" % (pixmap_format, bits_per_pixel))
        self.pixels = data[header_size + 12 * ncolours:]
        self.format = "<I" if byte_order == 0 else ">I"
        self.masks = header[14:17]
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]

    def at(self, x, y):
        v = struct.unpack_from(self.format, self.pixels, y * self.bytes_per_line + 4 * x)[0]
        return tuple((v & m) >> s for m, s in zip(self.masks, self.shifts))


class XServer(Xvfb):
    """Xvfb with a screen of SCREEN_SIZE, and what the tests do with the
    program's window on it."""

    def __init__(self, size=SCREEN_SIZE):
        super().__init__(size)

    def windows_of(self, pid):
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % TITLE)
        return out.stdout.split()

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", window).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, window):
        """The window's pixels, or None when it is not there."""
        out = self.run("xwd", "-silent", "-id", window)
        return Screenshot(out.stdout) if out.returncode == 0 and len(out.stdout) >= 100 else None

    def screenshot_until(self, window, shows, timeout=10):
        """The first screenshot of the window for which shows(shot) holds, or
        the last one taken (None if none could be) when none does by the
        deadline."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot(window)
            if (shot is not None and shows(shot)) or time.monotonic() > deadline:
                return shot
            time.sleep(0.05)

    def save_png(self, window, path):
        xwd = self.run("xwd", "-silent", "-id", window).stdout
        subprocess.run(["convert", "xwd:-", "png:" + path], input=xwd, check=True, timeout=30)

    def focus_and_type(self, window, *keys):
        self.run("xdotool", "windowfocus", "--sync", window)
        if keys:
            self.run("xdotool", "key", "--delay", "30", *keys)

    def ask_to_close(self, window):
        """What a desktop's close button sends: WM_DELETE_WINDOW."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]  # XEvent is 24 longs

        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot open " + self.display)
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window)
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XSync(display, 0)
        x11.XCloseDisplay(display)

    def destroy(self, window):
        """Another client destroys the window, as a careless tool might."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot open " + self.display)
        x11.XDestroyWindow(display, int(window))
        x11.XSync(display, 0)
        x11.XCloseDisplay(display)



# ------------------------------------------------------------- the program

class Demo:
    """firedemo on the X server, its standard input a terminal of its own
    (its controlling terminal, so that Ctrl-C typed there is a real SIGINT),
    its standard output that terminal too or a pipe."""

    def __init__(self, x, firedemo, display=None, fps=None, output_is_terminal=False, input_is_null=False,
                 extra_env=None):
        env = {k: v for k, v in x.env.items()
               if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "FIREDEMO_DISPLAY", "FIREDEMO_FPS")}
        env.update(extra_env or {})
        if display is not None:
            env["FIREDEMO_DISPLAY"] = display
        if fps is not None:
            env["FIREDEMO_FPS"] = fps
        self.x = x
        self.terminal, tty = pty.openpty()
        self.output_read, output_write = (None, tty) if output_is_terminal else os.pipe()
        self.started = time.monotonic()
        if input_is_null:
            # As a desktop launcher starts it: standard input is /dev/null.
            self.process = subprocess.Popen([firedemo], stdin=subprocess.DEVNULL, stdout=output_write,
                                            stderr=subprocess.PIPE, env=env, start_new_session=True)
        else:
            self.process = subprocess.Popen([firedemo], stdin=tty, stdout=output_write, stderr=subprocess.PIPE,
                                            env=env, preexec_fn=take_terminal)
        os.close(tty)
        if output_write != tty:
            os.close(output_write)
        self.status = None
        self.not_shown = 0.0
        self.usage = None
        self.ended = None
        self.window = None

    def wait_for_window(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.alive():
            found = self.x.windows_of(self.process.pid)
            if found:
                self.window = found[0]
                return time.monotonic() - self.started
            self.not_shown = time.monotonic() - self.started
            time.sleep(0.01)
        return None

    def wait_for_first_frame(self, timeout=20):
        """Seconds from the start to the first screenshot showing the fuel line,
        and to the end of the last one that did not."""
        deadline = time.monotonic() + timeout
        before = self.not_shown  # the last look that found no window
        while time.monotonic() < deadline and self.alive():
            shot = self.x.screenshot(self.window)
            if shot is None:
                check(False, "the window stays open from the moment it is shown")
                return None
            if near(shot.at(shot.width // 2, shot.height - 1), PALETTE[FUEL]):
                return before, time.monotonic() - self.started
            before = time.monotonic() - self.started
        return None

    def alive(self):
        if self.status is None:
            pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid != 0:
                self.ended = time.monotonic()
                self.status = os.waitstatus_to_exitcode(status)
                self.usage = usage
        return self.status is None

    def wait(self, timeout):
        """Exit status, or None if still running after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            time.sleep(0.002)
        return self.status

    def cpu_seconds(self):
        return cpu_seconds_of(self.process.pid)

    def output(self):
        """What the program wrote to standard output (after it ended)."""
        data = b""
        fd = self.output_read if self.output_read is not None else self.terminal
        os.set_blocking(fd, False)
        while True:
            try:
                chunk = os.read(fd, 4096)
            except (BlockingIOError, OSError):
                break
            if not chunk:
                break
            data += chunk
        return data

    def error_output(self):
        return self.process.stderr.read() if self.status is not None else b""

    def close(self):
        if self.alive():
            self.process.kill()
            self.wait(10)
        self.process.stderr.close()
        for fd in (self.terminal, self.output_read):
            if fd is not None:
                os.close(fd)


def check_idle(demo, what):
    """An unpaced demo whose window is not seen uses little processor time."""
    cpu, start = demo.cpu_seconds(), time.monotonic()
    time.sleep(2.0)
    rate = (demo.cpu_seconds() - cpu) / (time.monotonic() - start)
    check(rate < 0.6, "%s does not spin: %.2f CPU seconds a second, unpaced" % (what, rate))


def process_state(pid):
    """The state letter of /proc/PID/stat ('R', 'S', 'T', ...), '?' when gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0]
    except (OSError, IndexError):
        return "?"


def wait_until_asleep(pid, timeout=10):
    """Whether the process was seen asleep in a call (waiting, not running)
    in three looks 20 ms apart within the timeout."""
    deadline, asleep = time.monotonic() + timeout, 0
    while time.monotonic() < deadline:
        asleep = asleep + 1 if process_state(pid) == "S" else 0
        if asleep == 3:
            return True
        time.sleep(0.02)
    return False


def fire_has_risen(screen):
    """Flames more than 18 rows above the fuel line, as a few frames give."""
    return any(e in FLAME for e in pixels_of(screen, (1, 150, 319, 180)))


def cpu_seconds_of(pid):
    """User and system time of a running process, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def take_terminal():
    """In the child: a session of its own, with standard input as its terminal."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


# ------------------------------------------------------------ the picture

def logical_screen(shot, rect):
    """The 320 x 200 screen as palette entries (None: not a demo colour),
    each pixel read at its centre in the picture rectangle."""
    x0, y0, w, h = rect
    screen = []
    for y in range(200):
        py = y0 + int((y + 0.5) * h / 200)
        screen.append([entry_of(shot.at(x0 + int((x + 0.5) * w / 320), py)) for x in range(320)])
    return screen


# Where the demo draws: the message bar, the two captions with the flames
# above them, the bottom fire and its fuel line. Rectangles are
# (left, top, right, bottom), inclusive.
BAR = (1, 14, 319, 30)
BAR_LETTER_ROWS = (16, 23)
CAPTIONS = {"vantrel": (32, 72, 87, 79), "fire demo": (88, 104, 159, 111)}
CAPTION_FLAMES = {"vantrel": (30, 55, 85, 73), "fire demo": (83, 90, 155, 105)}
BOTTOM_FIRE = (1, 150, 319, 198)
FUEL_ROW = 199  # from x = 1


def inside(rect, x, y):
    return rect[0] <= x <= rect[2] and rect[1] <= y <= rect[3]


def pixels_of(screen, rect):
    return [screen[y][x] for y in range(rect[1], rect[3] + 1) for x in range(rect[0], rect[2] + 1)]


def check_picture(screen, what):
    """What a person sees: flames above the fuel line and the captions, the
    grey ramp of the bar with its rainbow letters, black everywhere else."""
    strangers = sum(1 for row in screen for e in row if e is None)
    check(strangers == 0, "%s: every pixel is a demo colour (%d are not)" % (what, strangers))

    check(screen[FUEL_ROW][0] == 0 and all(e == FUEL for e in screen[FUEL_ROW][1:]),
          "%s: the fuel line is red across the bottom, from the second column" % what)
    bottom = pixels_of(screen, BOTTOM_FIRE)
    check(all(e == 0 or e in FLAME for e in bottom), "%s: the bottom fire is red-to-yellow flames on black" % what)
    hot_rows = pixels_of(screen, (1, 190, 319, 198))
    share = sum(e in FLAME for e in hot_rows) / len(hot_rows)
    check(share > 0.3, "%s: flames fill %.0f%% of the rows above the fuel line" % (what, 100 * share))
    check(any(e in FLAME for e in pixels_of(screen, (1, 150, 319, 180))),
          "%s: some flames rise more than 18 rows" % what)
    # Every flame colour burns, each a good share of the bottom fire's
    # flames (about a sixth each, red a tenth, from the first frame on): a
    # fire that never reaches its hottest colour, or skips one, is not the
    # demo's.
    flames = [e for e in bottom if e in FLAME]
    shares = {c: flames.count(c) / max(1, len(flames)) for c in FLAME}
    check(all(share >= 0.03 for share in shares.values()),
          "%s: the flames run through every colour from red to yellow-green (%s)"
          % (what, ", ".join("%d: %.0f%%" % (c, 100 * share) for c, share in sorted(shares.items()))))

    for name, rect in CAPTIONS.items():
        below_flames = (rect[0], CAPTION_FLAMES[name][3] + 1, rect[2], rect[3])
        letters = pixels_of(screen, below_flames)
        lit = sum(e == FUEL for e in letters)
        check(all(e in (0, FUEL) for e in letters) and lit >= 40,
              "%s: caption %r is red letters on black (%d pixels)" % (what, name, lit))
        flames = pixels_of(screen, CAPTION_FLAMES[name])
        check(all(e == 0 or e in FLAME for e in flames) and sum(e in FLAME for e in flames) >= 20,
              "%s: flames burn above %r" % (what, name))

    ramp_ok, letters = True, 0
    for y in range(BAR[1], BAR[3] + 1):
        for x in range(BAR[0], BAR[2] + 1):
            e = screen[y][x]
            if BAR_LETTER_ROWS[0] <= y <= BAR_LETTER_ROWS[1] and e == 2 * y:
                letters += 1
            elif e != y + 3:
                ramp_ok = False
    check(ramp_ok, "%s: the bar is a grey ramp (17-31) ending in two blue rows" % what)
    rows_with_letters = {y for y in range(BAR_LETTER_ROWS[0], BAR_LETTER_ROWS[1] + 1)
                         if any(screen[y][x] == 2 * y for x in range(320))}
    check(letters >= 100 and len(rows_with_letters) >= 5,
          "%s: rainbow letters, one colour per pixel row (%d pixels in %d rows)"
          % (what, letters, len(rows_with_letters)))

    drawn = [BAR, BOTTOM_FIRE, *CAPTIONS.values(), *CAPTION_FLAMES.values()]
    stray = sum(1 for y in range(FUEL_ROW) for x in range(320)
                if screen[y][x] != 0 and not any(inside(r, x, y) for r in drawn))
    check(stray == 0, "%s: black everywhere else (%d stray pixels)" % (what, stray))


def check_crisp(shot, rect, axis, what):
    """Along the axis scaled by a fraction, the colour changes between two
    screen pixels within one output pixel: no blur, and each screen pixel
    keeps its colour across its span. The other axis is a whole multiple."""
    x0, y0, w, h = rect
    worst = 0
    lines = range(0, w, 7) if axis == "y" else range(0, h, 7)
    for line in lines:
        run = 0
        for i in range(h if axis == "y" else w):
            px, py = (x0 + line, y0 + i) if axis == "y" else (x0 + i, y0 + line)
            sx, sy = (px - x0) * 320 // w, (py - y0) * 200 // h
            own = shot.at(x0 + int((sx + 0.5) * w / 320), y0 + int((sy + 0.5) * h / 200))
            run = 0 if near(shot.at(px, py), own) else run + 1
            worst = max(worst, run)
    check(worst <= 1, "%s: pixel edges are sharp along %s (blends %d output pixels wide)" % (what, axis, worst))


# -------------------------------------------------------------- the test

def run_test(firedemo, outdir):
    if shutil.which("Xvfb") is None:
        return missing_tool("Xvfb")
    for tool in ("xdotool", "xwd", "convert"):
        if shutil.which(tool) is None:
            check(False, tool + " is installed (tools/install-deps installs it)")
            return 1
    x = XServer()
    try:
        scenario_picture_keys_and_space(x, firedemo, outdir)
        scenario_close_button(x, firedemo)
        scenario_launched_from_desktop(x, firedemo)
        scenario_end_signals(x, firedemo)
        scenario_hidden_window(x, firedemo)
        scenario_huge_window(x, firedemo)
        scenario_destroyed_from_outside(x, firedemo)
    finally:
        x.stop()
    # A desktop of 3840 x 2880, where screenshots of windows that large can be taken.
    x = XServer(LARGE_SCREEN)
    try:
        scenario_large_window(x, firedemo)
        scenario_whole_scaling(x, firedemo)
    finally:
        x.stop()
    print("%d failed" % len(failures))
    return 1 if failures else 0


def scenario_picture_keys_and_space(x, firedemo, outdir):
    # No FIREDEMO_DISPLAY: the window is the first choice on a desktop.
    demo = Demo(x, firedemo, output_is_terminal=True)
    try:
        shown = demo.wait_for_window()
        if not check(shown is not None, "a window titled %r opens" % TITLE):
            return
        first = demo.wait_for_first_frame()
        if not check(first is not None, "the first frame is shown"):
            return
        print("info: window mapped %.0f ms after the start, first frame seen %.0f-%.0f ms after it"
              % (1000 * shown, 1000 * first[0], 1000 * first[1]))

        width, height = x.geometry(demo.window)
        check((width, height) == (960, 720),
              "the first window is the largest multiple of 320 x 240 within the desktop (%dx%d)" % (width, height))

        # Until the flames have risen, as a few frames at the default pace make them.
        shot = x.screenshot_until(demo.window, lambda s: (s.width, s.height) == (960, 720)
                                  and fire_has_risen(logical_screen(s, (0, 0, s.width, s.height))))
        if not check(shot is not None and (shot.width, shot.height) == (960, 720), "the window is shot at 960x720"):
            return
        png = os.path.join(outdir, "window_screenshot.png")
        x.save_png(demo.window, png)
        print("info: screenshot in " + png)
        check_picture(logical_screen(shot, (0, 0, shot.width, shot.height)), "960x720")
        check_crisp(shot, (0, 0, shot.width, shot.height), "y", "960x720")

        # Wider than 4:3: the picture keeps its shape, centred on black.
        x.run("xdotool", "windowsize", "--sync", demo.window, "1000", "600")
        # Until the picture is drawn at the new size: the fuel line's right end.
        shot = x.screenshot_until(demo.window, lambda s: (s.width, s.height) == (1000, 600)
                                  and near(s.at(899, 599), PALETTE[FUEL]))
        x.save_png(demo.window, os.path.join(outdir, "window_screenshot_wide.png"))
        if not check(shot is not None and (shot.width, shot.height) == (1000, 600),
                     "the window is resized to 1000x600"):
            return
        bars = [shot.at(px, py) for py in range(0, 600, 5) for px in list(range(0, 100)) + list(range(900, 1000))]
        check(all(near(c, (0, 0, 0)) for c in bars), "1000x600: black bars left and right of the picture")
        fuel = [px for px in range(1000) if near(shot.at(px, 599), PALETTE[FUEL])]
        check(fuel and fuel[0] in (102, 103) and fuel[-1] == 899,
              "1000x600: the picture is 800 wide, centred (fuel line, x = 1 to 319, from %s to %s)"
              % (fuel[0] if fuel else "-", fuel[-1] if fuel else "-"))
        check_picture(logical_screen(shot, (100, 0, 800, 600)), "1000x600")
        check_crisp(shot, (100, 0, 800, 600), "x", "1000x600")

        # Keys other than space (Alt+Enter among them: no window manager here to
        # make it full screen), Ctrl-C in the window, and Ctrl-C at the terminal.
        x.focus_and_type(demo.window, "x", "Escape", "Return", "F1", "ctrl+c", "shift+Tab", "Home", "alt+Return")
        os.write(demo.terminal, b"\x03")  # the terminal's interrupt character: SIGINT
        demo.process.send_signal(signal.SIGINT)
        check(demo.wait(1.5) is None, "other keys, Ctrl-C and SIGINT do not end it")

        x.run("xdotool", "windowsize", "--sync", demo.window, "960", "720")
        x.focus_and_type(demo.window)
        pressed = time.monotonic()
        x.run("xdotool", "key", "space")
        status = demo.wait(5)
        check(status == 0, "the space bar ends it with status 0 (status %s)" % status)
        if status is not None:
            print("info: exit %.0f ms after the space bar was sent" % (1000 * (demo.ended - pressed)))
            check(demo.ended - pressed < 2.0, "within a few frames of the space bar")
            out = demo.output().replace(b"^C", b"", 1)  # the terminal's echo of the interrupt
            check(out == CLEAR_TERMINAL,
                  "the terminal on standard output is left cleared, cursor at the top left (%r)" % out)
            print("info: peak memory %d KiB, CPU %.2f s over %.1f s"
                  % (demo.usage.ru_maxrss, demo.usage.ru_utime + demo.usage.ru_stime, demo.ended - demo.started))
    finally:
        demo.close()


def scenario_close_button(x, firedemo):
    demo = Demo(x, firedemo, display="window")
    try:
        if not check(demo.wait_for_window() is not None, "FIREDEMO_DISPLAY=window opens the window"):
            return
        if not check(demo.wait_for_first_frame() is not None, "the window shows the first frame"):
            return
        x.ask_to_close(demo.window)
        status = demo.wait(5)
        check(status == 0, "closing the window ends it with status 0 (status %s)" % status)
        if status is not None:
            check(demo.output() == b"", "nothing is written to standard output when it is not a terminal")
    finally:
        demo.close()


def check_icon(x, window):
    """The window's _NET_WM_ICON is the installed 64 x 64 icon, pixel for pixel."""
    out = x.run("xprop", "-id", window, "32c", "_NET_WM_ICON").stdout.decode()
    values = [int(v) for v in out.partition("=")[2].replace(",", " ").split()] if "=" in out else []
    if not check(values[:2] == [64, 64] and len(values) == 2 + 64 * 64,
                 "the window has a 64 x 64 icon (_NET_WM_ICON: %s)" % out[:60].strip()):
        return
    icon = os.environ.get("FIREDEMO_TEST_ICON", "")
    rgba = subprocess.run(["convert", icon, "-depth", "8", "rgba:-"], capture_output=True).stdout
    expected = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in struct.iter_unpack("4B", rgba)]
    check(values[2:] == expected, "the window's icon is the installed icon %s" % icon)


def scenario_launched_from_desktop(x, firedemo):
    demo = Demo(x, firedemo, input_is_null=True)
    try:
        if not check(demo.wait_for_window() is not None, "with /dev/null as input the window opens"):
            return
        check_icon(x, demo.window)
        # Frames after the first: the fire moves (where the end of the input
        # ended the demo, it would stop after one frame).
        first = demo.wait_for_first_frame() and x.screenshot(demo.window)
        later = first and x.screenshot_until(demo.window, lambda s: s.pixels != first.pixels)
        if not check(later is not None and later.pixels != first.pixels and demo.alive(),
                     "with /dev/null as input the demo goes on (the window's keys are read)"):
            return
        x.focus_and_type(demo.window, "space")
        status = demo.wait(5)
        check(status == 0, "with /dev/null as input the space bar in the window ends it with 0 (status %s)" % status)
    finally:
        demo.close()


def scenario_end_signals(x, firedemo):
    for sig in (signal.SIGTERM, signal.SIGHUP):
        demo = Demo(x, firedemo, display="window")
        try:
            if demo.wait_for_window() is None or demo.wait_for_first_frame() is None:
                check(False, "the window opens and shows the first frame")
                continue
            demo.process.send_signal(sig)
            status = demo.wait(5)
            name = signal.Signals(sig).name
            check(status == 0, "%s ends it cleanly with status 0 (status %s)" % (name, status))
            if status is not None:
                check(demo.output() == b"" and demo.error_output() == b"",
                      "%s: nothing is written on standard output or error" % name)
                check(not x.windows_of(demo.process.pid), "%s: the window is gone" % name)
        finally:
            demo.close()


def scenario_hidden_window(x, firedemo):
    # Unpaced, so a visible window would use a whole processor.
    demo = Demo(x, firedemo, display="window", fps="0")
    try:
        if demo.wait_for_window() is None or demo.wait_for_first_frame() is None:
            check(False, "the window opens and shows the first frame")
            return
        x.run("xdotool", "windowunmap", "--sync", demo.window)
        # Unpaced, it waits only once it has seen the window hidden.
        check(wait_until_asleep(demo.process.pid), "a hidden window's program waits")
        check_idle(demo, "a hidden window")
        demo.process.send_signal(signal.SIGTERM)
        check(demo.wait(5) == 0, "the hidden window's program ends on SIGTERM")
    finally:
        demo.close()


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))


def scenario_huge_window(x, firedemo):
    # The window's own frame is the window system's (SDL makes none past
    # 2 GB); what the program adds for it stays bounded (without a GPU, one
    # row of the picture's width for each screen row).
    demo = Demo(x, firedemo, display="window", extra_env={"FIREDEMO_DEBUG": "1"})
    try:
        if demo.wait_for_window() is None or demo.wait_for_first_frame() is None:
            check(False, "the window opens and shows the first frame")
            return
        x.run("xdotool", "windowsize", "--sync", demo.window, "32767", "32767", timeout=30)
        # The program's own word (FIREDEMO_DEBUG) that it tried a frame at
        # that size and had no surface for it.
        said = b"no window surface at 32767 x 32767"
        err = b""
        os.set_blocking(demo.process.stderr.fileno(), False)
        deadline = time.monotonic() + 20
        while said not in err and demo.alive() and time.monotonic() < deadline:
            try:
                err += os.read(demo.process.stderr.fileno(), 65536)
            except BlockingIOError:
                time.sleep(0.01)
        check(said in err, "a 32767 x 32767 window: the program tries a frame at that size (%r)" % err[-300:])
        if not check(demo.alive(), "a 32767 x 32767 window keeps running"):
            return
        peak = peak_memory_kib(demo.process.pid)
        check(peak < 768 * 1024, "a 32767 x 32767 window: peak memory %d MiB" % (peak // 1024))
        x.run("xdotool", "windowsize", "--sync", demo.window, "960", "720")
        shot = x.screenshot_until(demo.window, lambda s: (s.width, s.height) == (960, 720)
                                  and near(s.at(480, 719), PALETTE[FUEL]))
        check(shot is not None and (shot.width, shot.height) == (960, 720) and near(shot.at(480, 719), PALETTE[FUEL]),
              "back at 960 x 720 the picture is drawn")
        x.focus_and_type(demo.window, "space")
        check(demo.wait(5) == 0, "the space bar ends it after the huge window")
    finally:
        demo.close()


LARGE_SCREEN = (3840, 2880)


def resized_picture(x, demo, size, rect):
    """The window resized to `size`, and the first screenshot at that size
    that shows the fuel line's right end where the picture `rect` puts it;
    None when there is none by the deadline. The window goes to the top
    left: a screenshot is only of a window wholly on the screen."""
    x.run("xdotool", "windowmove", "--sync", demo.window, "0", "0")
    x.run("xdotool", "windowsize", "--sync", demo.window, str(size[0]), str(size[1]), timeout=30)
    right, bottom = rect[0] + rect[2] - 1, rect[1] + rect[3] - 1
    shot = x.screenshot_until(demo.window, lambda s: (s.width, s.height) == size
                              and near(s.at(right, bottom), PALETTE[FUEL]))
    if not check(shot is not None and (shot.width, shot.height) == size and near(shot.at(right, bottom), PALETTE[FUEL]),
                 "the window is resized to %dx%d and the picture drawn" % size):
        return None
    return shot


def check_black_around(shot, rect, what):
    x0, y0, w, h = rect
    outside = [(px, py) for py in range(0, shot.height, 3) for px in range(0, shot.width, 3)
               if not (x0 <= px < x0 + w and y0 <= py < y0 + h)]
    check(all(shot.at(px, py) == (0, 0, 0) for px, py in outside),
          "%s: black around the picture (%d pixels looked at)" % (what, len(outside)))


def scenario_large_window(x, firedemo):
    # 4:3 at 12 x 14.4 times the screen: whole across, smoothed down.
    demo = Demo(x, firedemo, display="window")
    try:
        if demo.wait_for_window() is None or demo.wait_for_first_frame() is None:
            check(False, "the window opens and shows the first frame")
            return
        shot = resized_picture(x, demo, (3840, 2880), (0, 0, 3840, 2880))
        if shot is None:
            return
        check_picture(logical_screen(shot, (0, 0, 3840, 2880)), "3840x2880")
        check_crisp(shot, (0, 0, 3840, 2880), "y", "3840x2880")
        x.focus_and_type(demo.window, "space")
        check(demo.wait(5) == 0, "the space bar ends it after 3840 x 2880")
    finally:
        demo.close()


def check_whole(shot, rect, what):
    """Whole-number scaling: each screen pixel `rect` width / 320 output
    pixels wide, its rows those under the middle of each output row, every
    output pixel exactly the palette colour at its screen pixel's centre."""
    x0, y0, w, h = rect
    scale = w // 320
    exact = set(PALETTE.values())
    centres = [[shot.at(x0 + sx * scale + scale // 2, y0 + (2 * sy + 1) * h // 400) for sx in range(320)]
               for sy in range(200)]
    check(all(c in exact for row in centres for c in row),
          "%s: the centre of every screen pixel is exactly a palette colour" % what)
    wrong = sum(1 for py in range(y0, y0 + h) for px in range(x0, x0 + w, 1 if py % 5 == 0 else 7)
                if shot.at(px, py) != centres[(2 * (py - y0) + 1) * 200 // (2 * h)][(px - x0) // scale])
    check(wrong == 0, "%s: every pixel is its screen pixel's colour, not blended (%d are not)" % (what, wrong))


def scenario_whole_scaling(x, firedemo):
    demo = Demo(x, firedemo, display="window", extra_env={"FIREDEMO_SCALE": "whole"})
    try:
        if demo.wait_for_window() is None or demo.wait_for_first_frame() is None:
            check(False, "FIREDEMO_SCALE=whole: the window opens and shows the first frame")
            return
        # Wider than 4:3 and short of the next multiple: 2 x (320 x 240)
        # centred; taller: 8 x.
        for size, rect in (((1000, 600), (180, 60, 640, 480)), ((3000, 2000), (220, 40, 2560, 1920))):
            what = "FIREDEMO_SCALE=whole at %dx%d" % size
            shot = resized_picture(x, demo, size, rect)
            if shot is None:
                continue
            check_black_around(shot, rect, what)
            check_whole(shot, rect, what)
            check_picture(logical_screen(shot, rect), what)
        x.focus_and_type(demo.window, "space")
        check(demo.wait(5) == 0, "the space bar ends it with whole-number scaling")
    finally:
        demo.close()


def lost_connection_leak_env():
    """In the sanitizer builds, LSAN_OPTIONS whose suppressions add those of
    lsan-lost-connection.supp: what the program leaves on purpose when its
    connection to the X server is gone. Empty elsewhere."""
    options = os.environ.get("LSAN_OPTIONS", "")
    fields = dict(f.split("=", 1) for f in options.split(":") if "=" in f)
    if "suppressions" not in fields:
        return {}
    merged = os.path.join(isolated_environment()["HOME"], "lsan-lost-connection.supp")
    with open(merged, "w") as out:
        for path in (fields["suppressions"], os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "lsan-lost-connection.supp")):
            with open(path) as f:
                out.write(f.read())
    fields["suppressions"] = merged
    return {"LSAN_OPTIONS": ":".join("%s=%s" % kv for kv in fields.items())}


def scenario_destroyed_from_outside(x, firedemo):
    # The window destroyed by another client (BadWindow at the next request),
    # or the program's connection killed (xkill): a clean end, one line.
    for what, destroy, extra_env in (("destroyed by another client", x.destroy, {}),
                                     ("killed with xkill", lambda w: x.run("xkill", "-id", w),
                                      lost_connection_leak_env())):
        demo = Demo(x, firedemo, display="window", output_is_terminal=True, extra_env=extra_env)
        try:
            if demo.wait_for_window() is None or demo.wait_for_first_frame() is None:
                check(False, "the window opens and shows the first frame")
                continue
            destroy(demo.window)
            status = demo.wait(5)
            check(status == 1, "the window %s: exit status 1 (%s)" % (what, status))
            if status is None:
                continue
            err = demo.error_output().decode(errors="replace")
            check(err.count("\n") == 1 and err.startswith("firedemo: the ") and "X Error" not in err
                  and "XIO" not in err, "the window %s: one line of its own on standard error (%r)" % (what, err))
            out = demo.output()
            check(out == CLEAR_TERMINAL, "the window %s: the terminal is left cleared (%r)" % (what, out))
        finally:
            demo.close()


# ----------------------------------------------------- no window system

def run_unavailable(firedemo):
    env = {k: v for k, v in isolated_environment().items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["FIREDEMO_DISPLAY"] = "window"
    nowhere = display_without_server()
    cases = [("no DISPLAY nor WAYLAND_DISPLAY", env),
             ("DISPLAY naming no server", dict(env, DISPLAY=nowhere))]
    for what, case_env in cases:
        result = subprocess.run([firedemo], env=case_env, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        err = result.stderr.decode(errors="replace")
        check(result.returncode == 1, "%s: exit status 1 (%d)" % (what, result.returncode))
        check(result.stdout == REPORT, "%s: the error report on standard output (%r)" % (what, result.stdout))
        check(err.count("\n") == 1 and err.startswith("firedemo: ") and "window" in err,
              "%s: one line on standard error gives the reason (%r)" % (what, err))
        check("set FIREDEMO_DISPLAY to window, terminal or none" in err,
              "%s: the line says how to choose another display" % what)
    run_fallback_to_terminal(firedemo, dict(env, DISPLAY=nowhere))
    print("%d failed" % len(failures))
    return 1 if failures else 0


def run_fallback_to_terminal(firedemo, env):
    """No FIREDEMO_DISPLAY, the window fails, the terminal on standard output
    takes over: the null device as input is read as the keys there (the
    window's exception holds only for a window), so the demo ends at once."""
    env = {k: v for k, v in env.items() if k != "FIREDEMO_DISPLAY"}
    terminal, tty = pty.openpty()
    process = subprocess.Popen([firedemo], stdin=subprocess.DEVNULL, stdout=tty, stderr=subprocess.PIPE, env=env)
    os.close(tty)
    shown = b""
    deadline = time.monotonic() + 10
    while process.poll() is None and time.monotonic() < deadline:
        if select.select([terminal], [], [], 0.05)[0]:
            try:
                shown += os.read(terminal, 65536)
            except OSError:  # no writer left: the program has closed the terminal
                break
    try:
        status = process.wait(max(0.1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        status = None
        process.kill()
        process.wait()
    check(status == 0, "window failed, terminal shown, input /dev/null: the end of the input ends it (status %s)"
          % status)
    check(b"\x1b[?25h" in shown, "the fallback terminal was taken over and given back")
    process.stderr.close()
    os.close(terminal)


# ---------------------------------------------------------- measurements

def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def run_measure(firedemo, outdir, runs=10, seconds=10.0):
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed")
        return SKIP
    x = XServer()
    try:
        first, exits = [], []
        for run in range(runs):
            demo = Demo(x, firedemo, display="window")
            try:
                demo.wait_for_window()
                first.append(demo.wait_for_first_frame())
                time.sleep(0.5 + 0.1 * run / runs)  # the key comes at a different point of the frame each run
                x.focus_and_type(demo.window)
                pressed = time.monotonic()
                x.run("xdotool", "key", "space")
                demo.wait(5)
                exits.append(demo.ended - pressed)
            finally:
                demo.close()
        print("start to first frame shown: median between %.0f and %.0f ms (%d runs)"
              % (1000 * median(f[0] for f in first), 1000 * median(f[1] for f in first), runs))
        print("space bar to process exit: median %.1f ms, worst %.1f ms (%d runs)"
              % (1000 * median(exits), 1000 * max(exits), runs))

        demo = Demo(x, firedemo, display="window")
        try:
            demo.wait_for_window()
            demo.wait_for_first_frame()
            time.sleep(1.0)
            cpu, server, start = demo.cpu_seconds(), cpu_seconds_of(x.process.pid), time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            steady = (demo.cpu_seconds() - cpu) / elapsed
            server = (cpu_seconds_of(x.process.pid) - server) / elapsed
            demo.process.send_signal(signal.SIGTERM)
            demo.wait(5)
            wall = demo.ended - demo.started
            whole = (demo.usage.ru_utime + demo.usage.ru_stime) / wall
            print("default pace: %.3f CPU seconds a second over %.0f s of frames (/proc/PID/stat), %.3f over the"
                  " whole %.1f s run with start-up (wait4 rusage); the X server %.3f"
                  % (steady, elapsed, whole, wall, server))
            print("peak memory: %.1f MiB resident (ru_maxrss)" % (demo.usage.ru_maxrss / 1024))
        finally:
            demo.close()
    finally:
        x.stop()
    return 0


def main(argv):
    if len(argv) == 3 and argv[0] == "--measure":
        return run_measure(argv[1], argv[2])
    if len(argv) == 2 and argv[0] == "--unavailable":
        return run_unavailable(argv[1])
    if len(argv) == 2:
        return run_test(argv[0], argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
