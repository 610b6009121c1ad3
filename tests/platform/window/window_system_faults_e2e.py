#!/usr/bin/env python3
"""The window when its window system fails it: the X server or the
Wayland compositor stopped (SIGSTOP) under a running window, then SIGTERM
to the program, which must end at once all the same; the compositor killed
under it, which must end it with status 1 and one line, as a lost X server
does. Each case on a server of its own, since it is stopped or killed.

  window_system_faults_e2e.py FIREDEMO    the test; exit 77 when Xvfb is absent"""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import Demo, XServer, check, failures, lost_connection_leak_env, missing_tool  # noqa: E402
from wayland_e2e import ON_LLVMPIPE, SOCKET, wait_for_picture  # noqa: E402
from xserver import Compositor  # noqa: E402

ENDS_WITHIN = 2.0  # seconds from SIGTERM to the end: the half second's grace, and room for a loaded machine


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_until_blocked(pid, timeout=10):
    """Whether the process went to sleep and stayed asleep for a fifth of a
    second (an unpaced run does only when a call waits on its server)."""
    deadline = time.monotonic() + timeout
    asleep_since = None
    while time.monotonic() < deadline:
        if process_state(pid) in ("S", "D"):
            asleep_since = asleep_since or time.monotonic()
            if time.monotonic() - asleep_since >= 0.2:
                return True
        else:
            asleep_since = None
        time.sleep(0.01)
    return False


def stop(process):
    """SIGSTOP, and wait until it has taken."""
    process.send_signal(signal.SIGSTOP)
    deadline = time.monotonic() + 5
    while process_state(process.pid) != "T" and time.monotonic() < deadline:
        time.sleep(0.005)


def check_end(demo, since, what, status, words):
    """The program ended within ENDS_WITHIN of `since` with `status` and one
    line on standard error holding `words`."""
    ended = demo.wait(since + 5 - time.monotonic())
    if not check(ended is not None, "%s: the program ends within 5 s" % what):
        return
    took = demo.ended - since
    check(took < ENDS_WITHIN, "%s: it ends within %.1f s (%.2f s)" % (what, ENDS_WITHIN, took))
    check(ended == status, "%s: exit status %d (%s)" % (what, status, ended))
    err = demo.error_output().decode(errors="replace")
    check(err.count("\n") == 1 and err.startswith("firedemo: ") and words in err,
          "%s: one line saying so on standard error (%r)" % (what, err))
    print("info: %s: ended %.0f ms after, status %s" % (what, 1000 * took, ended))


def scenario_x_server_stopped(firedemo, fps):
    """SIGTERM with the X server stopped: paced, the program is between
    frames when it comes; unpaced, in a call waiting on the server."""
    what = "the X server stopped, then SIGTERM (FIREDEMO_FPS=%s)" % fps
    x = XServer()
    demo = None
    try:
        demo = Demo(x, firedemo, display="window", fps=fps, extra_env=lost_connection_leak_env())
        if not check(demo.wait_for_window() is not None and demo.wait_for_first_frame() is not None,
                     "%s: the window opens and shows the fire" % what):
            return
        stop(x.process)
        if fps == "0" and not check(wait_until_blocked(demo.process.pid), "%s: the program waits on it" % what):
            return
        sent = time.monotonic()
        demo.process.send_signal(signal.SIGTERM)
        check_end(demo, sent, what, 1, "did not answer")
        x.process.send_signal(signal.SIGCONT)
        deadline = time.monotonic() + 10
        while x.windows_of(demo.process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        check(not x.windows_of(demo.process.pid), "%s: once it goes on, the server has no window left of it" % what)
    finally:
        x.process.send_signal(signal.SIGCONT)
        if demo is not None:
            demo.close()
        x.stop()


def wayland_demo(x, compositor, firedemo):
    x.run("xdotool", "windowfocus", "--sync", compositor.window)
    return Demo(x, firedemo, extra_env=dict(compositor.env, **ON_LLVMPIPE, **lost_connection_leak_env()))


def scenario_compositor(firedemo, workdir, what, fault, status, words):
    """The compositor stopped, then SIGTERM to the program; or the
    compositor ended by the signal `fault`."""
    then_term = fault == signal.SIGSTOP
    x = XServer()
    compositor = demo = None
    try:
        compositor = Compositor(workdir, "x11-backend.so", SOCKET, x)
        demo = wayland_demo(x, compositor, firedemo)
        _, rect = wait_for_picture(x, demo)
        if not check(rect is not None, "%s: the fire is shown inside the compositor" % what):
            return
        # A window on X11 (XWayland) would be a window of the X server's with the program's pid.
        check(not x.windows_of(demo.process.pid), "%s: the window is on Wayland" % what)
        if then_term:
            stop(compositor.process)
            sent = time.monotonic()
            demo.process.send_signal(signal.SIGTERM)
        else:
            compositor.process.send_signal(fault)
            sent = time.monotonic()
        check_end(demo, sent, what, status, words)
    finally:
        if compositor is not None:
            compositor.process.send_signal(signal.SIGCONT)
            compositor.stop()
        if demo is not None:
            demo.close()
        x.stop()


def run_test(firedemo):
    if shutil.which("Xvfb") is None:
        return missing_tool("Xvfb")
    for tool in ("weston", "xdotool", "xwd"):
        if shutil.which(tool) is None:
            check(False, tool + " is installed (tools/install-deps installs it)")
            return 1
    for fps in ("10", "0"):
        scenario_x_server_stopped(firedemo, fps)
    workdir = tempfile.mkdtemp(prefix="faults-e2e-")
    try:
        scenario_compositor(firedemo, workdir, "weston stopped, then SIGTERM", signal.SIGSTOP, 1,
                            "did not answer")
        for sig in (signal.SIGTERM, signal.SIGKILL):
            scenario_compositor(firedemo, workdir, "weston ended by %s" % signal.Signals(sig).name, sig, 1,
                                "Wayland compositor was lost")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run_test(sys.argv[1]))
