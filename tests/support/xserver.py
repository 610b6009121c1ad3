"""The virtual X server and the Wayland compositor that the end-to-end
tests draw on: Xvfb on a display number it picks itself (-displayfd) and
weston on a socket in a runtime folder of its own, each started with a
home and XDG folders of its own and waited for with a deadline."""

import os
import select
import subprocess
import tempfile
import time

from e2e_env import isolated_environment


def stop_process(process):
    """SIGTERM, then SIGKILL if the process is still there after 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Xvfb:
    """Xvfb on a free display, screen `size` (width, height) at 24 bits.
    Its env, which every program of the test starts with, gives them a home
    and XDG folders of their own (Mesa's shader cache, a compositor's or a
    terminal's settings go there) and DISPLAY. Raises RuntimeError when the
    server has not named its display within `deadline` seconds."""

    def __init__(self, size, deadline=20):
        home = isolated_environment()
        self.size = size
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=home)
        os.close(write_end)
        number = b""
        until = time.monotonic() + deadline
        while not number.endswith(b"\n") and time.monotonic() < until:
            if select.select([read_end], [], [], 0.5)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(home, DISPLAY=self.display)

    def run(self, *args, timeout=10):
        """A program run to its end on this server, its output captured."""
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)

    def stop(self):
        stop_process(self.process)


class Compositor:
    """weston on the socket `socket_name` in a runtime folder (mode 0700) of
    its own under `workdir`, its log there too; with `x` (an Xvfb), nested in
    it as a window the size of its screen (weston's X11 backend), else on
    `backend` alone (the headless one). env is what a client needs to reach
    it. Raises RuntimeError when the socket, or the window on the X server,
    is not there within `deadline` seconds."""

    def __init__(self, workdir, backend, socket_name, x=None, deadline=20):
        self.runtime = tempfile.mkdtemp(prefix="runtime-", dir=workdir)
        os.chmod(self.runtime, 0o700)
        env = dict(x.env if x is not None else isolated_environment(), XDG_RUNTIME_DIR=self.runtime)
        for name in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET") + (("DISPLAY",) if x is None else ()):
            env.pop(name, None)
        args = ["weston", "--backend=" + backend, "--socket=" + socket_name, "--use-pixman", "--no-config",
                "--idle-time=0"]
        if x is not None:
            args += ["--width=%d" % x.size[0], "--height=%d" % x.size[1]]  # the whole X screen
        self.log = os.path.join(self.runtime, "weston.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": socket_name}
        self.window = None
        until = time.monotonic() + deadline
        while not os.path.exists(os.path.join(self.runtime, socket_name)):
            if self.process.poll() is not None or time.monotonic() > until:
                self.stop()
                raise RuntimeError("weston did not start: " + self.log_text())
            time.sleep(0.05)
        while x is not None and self.window is None and time.monotonic() < until:
            found = x.run("xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$").stdout.split()
            self.window = found[0] if found else None
            time.sleep(0.05)
        if x is not None and self.window is None:
            self.stop()
            raise RuntimeError("weston's window did not appear on the X server")

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()[-2000:]

    def stop(self):
        stop_process(self.process)
