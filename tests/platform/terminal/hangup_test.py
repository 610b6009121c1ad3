#!/usr/bin/env python3
"""firedemo on a pseudo-terminal that hangs up without a hang-up signal
(the terminal is not the program's controlling one, as when the signal is
ignored or the session was killed): the program must end, status 0, for
each display that reads the terminal.

  hangup_test.py FIREDEMO"""

import os
import pty
import select
import subprocess
import sys
import time

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(firedemo, display):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(FIREDEMO_DISPLAY=display, FIREDEMO_FPS="30", TERM="xterm-256color")
    master, tty = pty.openpty()
    # A session of its own with no controlling terminal: no SIGHUP comes.
    process = subprocess.Popen([firedemo], stdin=tty, stdout=tty, stderr=subprocess.DEVNULL, env=env,
                               start_new_session=True)
    os.close(tty)
    deadline = time.monotonic() + 1.0  # running, the terminal read
    while time.monotonic() < deadline:
        if select.select([master], [], [], 0.05)[0]:
            os.read(master, 1 << 16)
    check(process.poll() is None, "%s: runs until the terminal hangs up" % display)
    os.close(master)
    try:
        status = process.wait(3)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = None
    check(status == 0, "%s: a terminal that hung up without SIGHUP ends it with 0 (status %s)" % (display, status))


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    for display in ("terminal", "none"):
        run(argv[0], display)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
