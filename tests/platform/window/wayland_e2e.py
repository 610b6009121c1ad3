#!/usr/bin/env python3
"""The window display in a Wayland session, under weston: nested in a
virtual X server (Xvfb) through weston's X11 backend, so that screenshots
of the X server's root show what the compositor shows and xdotool types
and clicks into it; and weston's headless backend, a compositor without a
seat.

  wayland_e2e.py FIREDEMO OUTDIR    the test; exit 77 when Xvfb is absent

Both DISPLAY and WAYLAND_DISPLAY are set, as in a desktop's Wayland
session with XWayland. Which window system the demo took is known twice
over: FIREDEMO_DEBUG=1 names SDL's video driver on standard error, and a
window on X11 is a window of the X server with the demo's pid, while a
Wayland window is drawn inside the compositor's."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import (check_idle, FUEL, PALETTE, REPORT, Demo, Screenshot, XServer,  # noqa: E402
                        check, check_crisp, check_picture, failures, fire_has_risen, isolated_environment,
                        logical_screen, missing_tool, near, process_state)
from xserver import Compositor  # noqa: E402  (tests/support, on the path window_e2e set)

SOCKET = "wayland-firedemo"  # in a runtime directory of the test's own
ON_WAYLAND = b"firedemo: window on SDL's wayland video driver"
ON_X11 = b"firedemo: window on SDL's x11 video driver"
DEBUG = {"FIREDEMO_DEBUG": "1"}
# On Wayland SDL draws with OpenGL, here Mesa's llvmpipe. In the sanitizer
# build the slow unwinding that tells the system's leaks apart deadlocks in
# llvmpipe's code generator; leaks are checked in the runs that fall back
# to X11 (and in the X11 test) instead.
ON_LLVMPIPE = {"ASAN_OPTIONS": "detect_leaks=0"}
TITLE_TEXT = 150  # the title and the buttons are drawn brighter than this on every channel


# ------------------------------------------------------------ the picture

def root_screenshot(x):
    out = x.run("xwd", "-silent", "-root")
    return Screenshot(out.stdout) if out.returncode == 0 and len(out.stdout) >= 100 else None


def still_screenshot(x, demo, png=None, timeout=5):
    """The root with the demo stopped (SIGSTOP, then SIGCONT): the
    compositor shows the last frame whole, not one half drawn over. Taken
    once the demo is stopped and two screenshots in a row are the same (the
    compositor has shown what it last sent), or at the deadline."""
    demo.process.send_signal(signal.SIGSTOP)
    try:
        deadline = time.monotonic() + timeout
        while process_state(demo.process.pid) not in ("T", "?") and time.monotonic() < deadline:
            time.sleep(0.005)
        shot = root_screenshot(x)
        while time.monotonic() < deadline:
            again = root_screenshot(x)
            if shot is not None and again is not None and again.pixels == shot.pixels:
                break
            shot = again
            time.sleep(0.02)
        if png is not None:
            save_root_png(x, png)
        return shot
    finally:
        demo.process.send_signal(signal.SIGCONT)


def save_root_png(x, path):
    xwd = x.run("xwd", "-silent", "-root").stdout
    subprocess.run(["convert", "xwd:-", "png:" + path], input=xwd, check=True, timeout=30)
    print("info: screenshot in " + path)


def find_picture(shot):
    """The demo's picture on the screen, (left, top, width, height): its fuel
    line is the lowest row with a long unbroken red run, from the second
    screen column to the last; the height is three quarters of the width.
    None when no such row is there."""
    fuel = PALETTE[FUEL]
    for y in range(shot.height - 1, -1, -1):
        if sum(near(shot.at(x, y), fuel) for x in range(0, shot.width, 8)) < 30:
            continue  # no long run in this row: checked at every eighth pixel first
        xs = [x for x in range(shot.width) if near(shot.at(x, y), fuel)]
        if len(xs) < 300 or xs[-1] - xs[0] + 1 != len(xs):
            continue
        width = round(len(xs) * 320 / 319)
        left = xs[0] - (width - len(xs))
        # The first screen column is black: a run cut short (a screenshot
        # taken while the compositor redraws) is not taken for the picture.
        if left >= 0 and all(near(shot.at(x, y), (0, 0, 0)) for x in range(left, xs[0])):
            height = width * 3 // 4
            return left, y - height + 1, width, height
    return None


def wait_for_picture(x, demo, timeout=20, width=None):
    """The picture's rectangle once it is shown (at `width`, when given)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and demo.alive():
        shot = root_screenshot(x)
        rect = find_picture(shot) if shot else None
        if rect is not None and (width is None or rect[2] == width):
            return shot, rect
        time.sleep(0.1)
    return None, None


def title_bar(shot, rect):
    """The bar right above the picture: rows of one colour across the
    picture's width, with marks drawn on them. Returns its top row, its
    height and the groups of columns that have marks, left to right."""
    x0, y0, w, _ = rect
    row = [shot.at(x, y0 - 2) for x in range(x0, x0 + w)]
    colour = max(set(row), key=row.count)
    top = y0
    while top > 0 and sum(shot.at(x, top - 1) == colour for x in range(x0, x0 + w)) >= 0.8 * w:
        top -= 1
    groups = []
    for x in range(x0, x0 + w):
        if any(min(shot.at(x, y)) > TITLE_TEXT for y in range(top, y0)):
            if groups and x - groups[-1][-1] <= 3:
                groups[-1].append(x)
            else:
                groups.append([x])
    return top, y0 - top, colour, groups


def window_title_bar(shot, rect):
    """The title bar of a window whose picture is at `rect`: as wide as the
    picture, 16 to 48 pixels high, not black, its title in the middle and
    three buttons at the right, the last of them (close) within the last 48
    pixels. (top, height, groups of marked columns), or None."""
    x0, _, w, _ = rect
    top, height, colour, groups = title_bar(shot, rect)
    centre = x0 + w // 2
    titled = any(g[0] <= centre + 60 and g[-1] >= centre - 60 for g in groups)
    ok = 16 <= height <= 48 and not near(colour, (0, 0, 0), 0) and titled and len(groups) >= 4 \
        and groups[-1][-1] >= x0 + w - 48
    return (top, height, groups) if ok else None


def check_window(shot, rect, what):
    """A 960 x 720 picture (the largest multiple of 320 x 240 within the
    compositor's 1280 x 1024 output), whole and sharp, under a title bar."""
    w, h = rect[2], rect[3]
    check((w, h) == (960, 720), "%s: the picture is 960x720, 4:3 (%dx%d)" % (what, w, h))
    check_picture(logical_screen(shot, rect), what)
    check_crisp(shot, rect, "y", what)
    check(window_title_bar(shot, rect) is not None,
          "%s: a title bar above the picture, its title in the middle, buttons at the right" % what)


def centre_of(group, top, height):
    return (group[0] + group[-1]) // 2, top + height // 2


# -------------------------------------------------------------- the test

def run_test(firedemo, outdir):
    if shutil.which("Xvfb") is None:
        return missing_tool("Xvfb")
    for tool in ("weston", "xdotool", "xwd", "xprop", "convert"):
        if shutil.which(tool) is None:
            check(False, tool + " is installed (tools/install-deps installs it)")
            return 1
    workdir = tempfile.mkdtemp(prefix="wayland-e2e-")
    x = XServer()
    try:
        nested = Compositor(workdir, "x11-backend.so", SOCKET, x)
        try:
            scenario_picture_keys_fullscreen_space(x, nested, firedemo, outdir)
            scenario_close_button(x, nested, firedemo)
            scenario_minimised(x, nested, firedemo)
            scenario_identity(x, nested, firedemo, workdir)
            runs_on_x11(x, firedemo, dict(nested.env, SDL_VIDEODRIVER="x11"), "SDL_VIDEODRIVER=x11 set by the user")
        finally:
            nested.stop()
        scenario_silent_compositor(x, firedemo, workdir)
        headless = Compositor(workdir, "headless-backend.so", SOCKET)
        try:
            scenario_seatless(x, headless, firedemo)
        finally:
            headless.stop()
    finally:
        x.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


def nested_demo(x, compositor, firedemo, **kwargs):
    # Keys go to the compositor's window, as to a desktop's own screen. The
    # pointer rests on the panel, where no window opens: its cursor is not in
    # the screenshots, and weston follows the X pointer only once it has
    # been over the panel.
    x.run("xdotool", "windowfocus", "--sync", compositor.window)
    x.run("xdotool", "mousemove", "10", "10")  # no --sync: that would wait for good when it is there already
    return Demo(x, firedemo, extra_env=dict(compositor.env, **DEBUG, **ON_LLVMPIPE), **kwargs)


def scenario_picture_keys_fullscreen_space(x, compositor, firedemo, outdir):
    demo = nested_demo(x, compositor, firedemo, output_is_terminal=True)
    try:
        shot, rect = wait_for_picture(x, demo)
        if not check(rect is not None, "the fire is shown inside the compositor"):
            return
        check(not x.windows_of(demo.process.pid), "the window is not an X11 window: the demo is a Wayland client")
        # Until the flames have risen, as a few frames at the default pace make them.
        deadline = time.monotonic() + 10
        while not fire_has_risen(logical_screen(shot, rect)) and time.monotonic() < deadline:
            shot = root_screenshot(x)
            rect = find_picture(shot) if shot else None
            if rect is None:
                break
        shot = still_screenshot(x, demo, os.path.join(outdir, "wayland_screenshot.png"))
        rect = find_picture(shot)
        if not check(rect is not None, "the picture is still shown"):
            return
        check_window(shot, rect, "in weston")

        x.run("xdotool", "key", "--delay", "30", "x", "Escape", "Return", "F1", "ctrl+c", "shift+Tab", "Home")
        check(demo.wait(1.5) is None, "other keys typed into the compositor do not end it")

        # Alt+Enter: the whole output, 1280 x 1024, the picture 1280 x 960 in
        # its middle; again: back in the window.
        x.run("xdotool", "key", "alt+Return")
        shot, rect = wait_for_picture(x, demo, timeout=5, width=1280)
        if check(rect == (0, 32, 1280, 960), "Alt+Enter: full screen, the picture 1280x960 in the middle (%s)"
                 % (rect,)):
            shot = still_screenshot(x, demo, os.path.join(outdir, "wayland_fullscreen.png"))
            check_picture(logical_screen(shot, rect), "full screen")
            check_crisp(shot, rect, "y", "full screen")
            bars = [shot.at(px, py) for py in list(range(0, 32, 3)) + list(range(992, 1024, 3))
                    for px in range(0, 1280, 5)]
            check(all(near(c, (0, 0, 0)) for c in bars), "full screen: black above and below the picture")
        x.run("xdotool", "key", "alt+Return")
        shot, rect = wait_for_picture(x, demo, timeout=5, width=960)
        check(rect is not None, "Alt+Enter again: back in the window, 960 wide")

        pressed = time.monotonic()
        x.run("xdotool", "key", "space")
        status = demo.wait(5)
        check(status == 0, "the space bar typed into the compositor ends it with status 0 (status %s)" % status)
        if status is not None:
            print("info: exit %.0f ms after the space bar was sent" % (1000 * (demo.ended - pressed)))
            err = demo.error_output()
            check(ON_WAYLAND in err, "with DISPLAY and WAYLAND_DISPLAY both set it runs on Wayland (%r)" % err)
            # No GPU here: the frames go to the compositor in shared memory.
            check(b"painting into shared memory" in err,
                  "without a GPU the window is drawn in shared memory (%r)" % err)
    finally:
        demo.close()


def scenario_close_button(x, compositor, firedemo):
    demo = nested_demo(x, compositor, firedemo, display="window")
    try:
        shot, rect = wait_for_picture(x, demo)
        if not check(rect is not None, "FIREDEMO_DISPLAY=window: the fire is shown inside the compositor"):
            return
        if not click_button(x, demo, -1):
            return
        status = demo.wait(5)
        check(status == 0, "the close button of the title bar ends it with status 0 (status %s)" % status)
    finally:
        demo.close()


def click_button(x, demo, button, timeout=10):
    """Clicks one of the title bar's buttons: -1 close, -3 minimise, once
    the title bar is drawn. False when it is not found by the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        shot = still_screenshot(x, demo)
        rect = find_picture(shot) if shot else None
        bar = window_title_bar(shot, rect) if rect else None
        if bar is not None or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if not check(bar is not None, "the window and its title bar are found"):
        return False
    top, height, groups = bar
    x.run("xdotool", "mousemove", "--sync", *map(str, centre_of(groups[button], top, height)))
    x.run("xdotool", "click", "1")
    return True


def scenario_minimised(x, compositor, firedemo):
    # Unpaced, so a window that is shown uses a whole processor.
    demo = nested_demo(x, compositor, firedemo, display="window", fps="0")
    try:
        shot, rect = wait_for_picture(x, demo)
        if not check(rect is not None, "unpaced: the fire is shown inside the compositor"):
            return
        if not click_button(x, demo, -3):
            return
        # Until the compositor has taken the window away, or the deadline.
        deadline = time.monotonic() + 10
        while find_picture(root_screenshot(x)) is not None and time.monotonic() < deadline:
            time.sleep(0.1)
        check(find_picture(root_screenshot(x)) is None, "the minimise button hides the window")
        check_idle(demo, "a minimised window")
        demo.process.send_signal(signal.SIGTERM)
        check(demo.wait(5) == 0, "the minimised window's program ends on SIGTERM with 0")
    finally:
        demo.close()


def scenario_identity(x, compositor, firedemo, workdir):
    """Under a name of its own, the program still tells the desktop it is
    firedemo: the Wayland app id and the X11 class."""
    renamed = os.path.join(workdir, "renamed-program")
    shutil.copy(firedemo, renamed)
    log_path = os.path.join(workdir, "wayland-debug.log")
    env = {k: v for k, v in x.env.items() if k not in ("SDL_VIDEO_WAYLAND_WMCLASS", "SDL_VIDEO_X11_WMCLASS")}
    env.update(compositor.env, FIREDEMO_DISPLAY="window", WAYLAND_DEBUG="client", **ON_LLVMPIPE)
    with open(log_path, "wb") as log:
        process = subprocess.Popen([renamed], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=log)
    try:
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and process.poll() is None:
            with open(log_path, "rb") as f:
                if b"set_app_id(" in f.read():
                    break
            time.sleep(0.1)
    finally:
        process.terminate()
        process.wait(10)
    with open(log_path, "rb") as f:
        log = f.read()
    check(b'set_app_id("firedemo")' in log and b'set_app_id("renamed-program")' not in log,
          "on Wayland the app id is firedemo")

    env = {k: v for k, v in env.items() if k not in ("WAYLAND_DISPLAY", "WAYLAND_DEBUG", "ASAN_OPTIONS")}
    env.update({k: v for k, v in os.environ.items() if k == "ASAN_OPTIONS"})
    process = subprocess.Popen([renamed], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        windows = []
        deadline = time.monotonic() + 20
        while not windows and time.monotonic() < deadline and process.poll() is None:
            windows = x.windows_of(process.pid)
            time.sleep(0.05)
        wm_class = x.run("xprop", "-id", windows[0], "WM_CLASS").stdout if windows else b""
        check(b'"firedemo", "firedemo"' in wm_class, "on X11 the window's class is firedemo (%r)" % wm_class)
    finally:
        process.terminate()
        process.wait(10)


def runs_on_x11(x, firedemo, compositor_env, what):
    """The window opens on X11 (DISPLAY is set too); SIGTERM ends it with 0.
    What it wrote on standard error."""
    demo = Demo(x, firedemo, display="window", extra_env=dict(compositor_env, **DEBUG))
    try:
        opened = demo.wait_for_window()
        check(opened is not None and demo.wait_for_first_frame() is not None,
              "%s: the window opens on X11 and shows the fire" % what)
        demo.process.send_signal(signal.SIGTERM)
        status = demo.wait(5)
        check(status == 0, "%s: it ends with 0 on SIGTERM (status %s)" % (what, status))
        err = demo.error_output()
        check(ON_X11 in err, "%s: it says it runs on X11 (%r)" % (what, err))
        if opened is not None:
            print("info: %s: X11 window %.0f ms after the start" % (what, 1000 * opened))
        return err
    finally:
        demo.close()


def scenario_silent_compositor(x, firedemo, workdir):
    """A socket that takes connections and never answers: the look at the
    compositor gives up, and X11 is used."""
    runtime = tempfile.mkdtemp(prefix="silent-", dir=workdir)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        listener.bind(os.path.join(runtime, SOCKET))
        listener.listen(8)
        err = runs_on_x11(x, firedemo, {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": SOCKET},
                           "a compositor that does not answer")
        check(b"does not answer" in err, "a compositor that does not answer: the reason is given (%r)" % err)
    finally:
        listener.close()


def scenario_seatless(x, compositor, firedemo):
    env = {k: v for k, v in isolated_environment().items() if k not in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_SOCKET")}
    env.update(compositor.env, FIREDEMO_DISPLAY="window")
    result = subprocess.run([firedemo], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    err = result.stderr.decode(errors="replace")
    check(result.returncode == 1, "a compositor without a seat: no crash, exit status 1 (%d)" % result.returncode)
    check(result.stdout == REPORT, "a compositor without a seat: the error report (%r)" % result.stdout)
    check("wl_seat" in err, "a compositor without a seat: the reason names the missing seat (%r)" % err)
    err = runs_on_x11(x, firedemo, compositor.env, "a compositor without a seat")
    check(b"wl_seat" in err, "a compositor without a seat: the reason is given (%r)" % err)


def main(argv):
    if len(argv) == 2:
        return run_test(argv[0], argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
