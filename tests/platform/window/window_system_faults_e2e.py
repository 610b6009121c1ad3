#!/usr/bin/env python3
"""The window when its window system fails it: the X server or the
Wayland compositor stopped (SIGSTOP) under a running window, then SIGTERM
to the program, which must end at once all the same; the compositor killed
under it, which must end it with status 1 and one line, as a lost X server
does; the frames' shared memory refused on Wayland, and the window's
surface on X11. Each case on a server of its own, since it is stopped or
killed.

  window_system_faults_e2e.py FIREDEMO    the test; exit 77 when Xvfb is absent"""

import os
import resource
import shutil
import subprocess
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import Demo, XServer, check, failures, lost_connection_leak_env, missing_tool  # noqa: E402
from wayland_e2e import ON_LLVMPIPE, SOCKET, wait_for_picture  # noqa: E402
from xserver import Compositor, Xvfb  # noqa: E402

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


def scenario_x_server_stopped_while_ending(firedemo, runs=12):
    """The X server stopped 0-30 ms after SIGTERM, while the program gives
    the window back: whenever the stop comes, the program ends within
    ENDS_WITHIN, with status 0 and nothing said (done before the stop) or
    status 1 and the one line (its connection dropped)."""
    x = XServer()
    endings = []
    try:
        for run in range(runs):
            what = "SIGTERM, then the X server stopped %.0f ms later" % (30 * run / (runs - 1))
            demo = Demo(x, firedemo, display="window", extra_env=lost_connection_leak_env())
            try:
                if not check(demo.wait_for_window() is not None and demo.wait_for_first_frame() is not None,
                             "%s: the window opens and shows the fire" % what):
                    continue
                sent = time.monotonic()
                demo.process.send_signal(signal.SIGTERM)
                time.sleep(0.030 * run / (runs - 1))  # when the stop comes is what each run varies
                stop(x.process)
                status = demo.wait(5)
                x.process.send_signal(signal.SIGCONT)
                endings.append(status)
                if not check(status is not None and demo.ended - sent < ENDS_WITHIN,
                             "%s: the program ends within %.1f s (status %s)" % (what, ENDS_WITHIN, status)):
                    continue
                err = demo.error_output().decode(errors="replace")
                check((status == 0 and err == "") or (status == 1 and err.count("\n") == 1 and "did not answer" in err),
                      "%s: status 0 and nothing said, or 1 and one line (status %s, %r)" % (what, status, err))
            finally:
                x.process.send_signal(signal.SIGCONT)
                demo.close()
    finally:
        x.stop()
    print("info: exit statuses of the runs whose server stopped 0-30 ms after SIGTERM: %s" % endings)


def scenario_x_server_killed(firedemo):
    what = "the X server killed"
    x = XServer()
    demo = None
    try:
        demo = Demo(x, firedemo, display="window", extra_env=lost_connection_leak_env())
        if not check(demo.wait_for_window() is not None and demo.wait_for_first_frame() is not None,
                     "%s: the window opens and shows the fire" % what):
            return
        x.process.kill()
        check_end(demo, time.monotonic(), what, 1, "connection to the X server was lost")
    finally:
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


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        return next((int(line.split()[1]) for line in f if line.startswith(field + ":")), 0)


def in_sanitizer_build(firedemo, what):
    with open(firedemo, "rb") as f:
        if b"libasan.so" in f.read():
            print("info: %s: not tried in the sanitizer build, which needs more address space than any limit" % what)
            return True
    return False


def first_window(side):
    """The first window's size on a side x side screen: the largest multiple
    of 320 x 240 in nine tenths of it."""
    scale = side * 9 // (10 * 320)
    return 320 * scale, 240 * scale


def check_refused_under_limit(firedemo, env, what, shared, words):
    """A run without a limit paints `shared` bytes of shared memory; one
    whose address space is that run's less half of them must end with
    status 1 and one line holding `words`. The window is large, so that
    both sides of the limit leave room for what the libraries map
    meanwhile."""
    free = subprocess.Popen([firedemo], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 30
        while memory_kib(free.pid, "RssShmem") * 1024 < shared // 2 and time.monotonic() < deadline:
            time.sleep(0.02)
        size = memory_kib(free.pid, "VmSize") * 1024
        painted = memory_kib(free.pid, "RssShmem") * 1024 >= shared // 2
    finally:
        free.terminate()
        free.communicate(timeout=10)
    if not check(painted, "%s: without a limit a frame is painted in shared memory" % what):
        return
    limit = size - shared // 2
    limited = subprocess.Popen([firedemo], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
    try:
        _, err = limited.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        limited.kill()
        _, err = limited.communicate()
        check(False, "%s: the program ends (it was still running after 30 s)" % what)
        return
    err = err.decode(errors="replace")
    check(limited.returncode == 1, "%s: exit status 1 (%s)" % (what, limited.returncode))
    check(err.count("\n") == 1 and words in err, "%s: one line with their size (%r)" % (what, err))


def scenario_frames_memory_refused(firedemo, workdir):
    """A Wayland window without a GPU whose frames' shared memory is refused
    (an address space that holds the program and not its frames): one line
    with their size and status 1, not a window left blank, nor a fall-back
    that cannot survive it."""
    what = "the frames' memory refused"
    if in_sanitizer_build(firedemo, what):
        return
    side = 5000
    width, height = first_window(side)
    x = Xvfb((side, side))
    compositor = None
    try:
        compositor = Compositor(workdir, "x11-backend.so", SOCKET, x)
        env = {k: v for k, v in x.env.items() if k not in ("SDL_VIDEODRIVER", "FIREDEMO_DISPLAY")}
        # No title bar drawn by libdecor's plugin, which crashes when its own
        # memory is refused: what is tried here is the program's frames.
        env.update(compositor.env, FIREDEMO_DISPLAY="window", SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR="0")
        check_refused_under_limit(firedemo, env, what, 2 * width * height * 4,
                                  "no memory for the window's frames: 2 of %d x %d pixels" % (width, height))
    finally:
        if compositor is not None:
            compositor.stop()
        x.stop()


def scenario_surface_memory_refused(firedemo):
    """The same on X11: the window's surface (shared with the X server)
    refused for want of address space ends the run with its size, with no
    fall-back to OpenGL on the processor."""
    what = "the X11 window's surface refused"
    if in_sanitizer_build(firedemo, what):
        return
    side = 5000
    width, height = first_window(side)
    x = Xvfb((side, side))
    try:
        # One malloc arena: a thread's own reserves 64 MiB of address space
        # where it can, and goes without under a limit, which would put the
        # limit beyond the surface.
        env = dict(x.env, FIREDEMO_DISPLAY="window", MALLOC_ARENA_MAX="1")
        check_refused_under_limit(firedemo, env, what, width * height * 4,
                                  "no memory for the window's surface: %d x %d pixels" % (width, height))
    finally:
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
    scenario_x_server_stopped_while_ending(firedemo)
    scenario_x_server_killed(firedemo)
    scenario_surface_memory_refused(firedemo)
    workdir = tempfile.mkdtemp(prefix="faults-e2e-")
    try:
        scenario_compositor(firedemo, workdir, "weston stopped, then SIGTERM", signal.SIGSTOP, 1,
                            "did not answer")
        for sig in (signal.SIGTERM, signal.SIGKILL):
            scenario_compositor(firedemo, workdir, "weston ended by %s" % signal.Signals(sig).name, sig, 1,
                                "Wayland compositor was lost")
        scenario_frames_memory_refused(firedemo, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run_test(sys.argv[1]))
