"""What the firedemo-serve tests share: the server started on free loopback
ports (port 0, read back from its first lines), a client program in a
pseudo-terminal of a given size, and waits with deadlines."""

import fcntl
import os
import pty
import re
import select
import socket
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import e2e_env  # noqa: E402

UPPER_HALF = "\u2580".encode()
TAKE_OVER = b"\x1b[?1049h"
GIVE_BACK = b"\x1b[?1049l"

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def finish():
    print("%d failed" % len(failures))
    return 1 if failures else 0


class Server:
    """firedemo-serve with its standard error read line by line."""

    def __init__(self, program, *args, env=None):
        self.env = env or e2e_env.isolated_environment()
        self.process = subprocess.Popen([program, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=self.env)
        os.set_blocking(self.process.stderr.fileno(), False)
        self.log = ""
        self.ports = {}
        for kind in ("telnet", "ssh"):
            if "--" + kind in args:
                line = self.wait_for_log(r"firedemo-serve: %s at 127\.0\.0\.1:(\d+)" % kind)
                self.ports[kind] = int(line.group(1)) if line else None

    def read_log(self):
        try:
            chunk = os.read(self.process.stderr.fileno(), 1 << 16)
            if chunk:
                self.log += chunk.decode(errors="replace")
        except BlockingIOError:
            pass

    def wait_for_log(self, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            self.read_log()
            found = re.search(pattern, self.log)
            if found or time.monotonic() > deadline or self.process.poll() is not None:
                if not found:
                    self.read_log()
                    found = re.search(pattern, self.log)
                return found
            select.select([self.process.stderr], [], [], 0.05)

    def stop(self, sig=signal.SIGTERM, seconds=5):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.read_log()
        return self.process.returncode


class Client:
    """A program in a pseudo-terminal of columns x rows that is its
    controlling terminal, its output read all along (a terminal that stops
    reading would stop the client reading the server)."""

    def __init__(self, argv, env, columns=80, rows=24):
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.resize(columns, rows)
        self.output = b""
        self.status = None
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read_all, daemon=True)
        self._reader.start()

    def resize(self, columns, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def _read_all(self):
        while True:
            try:
                chunk = os.read(self.master, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            with self._lock:
                self.output += chunk

    def wait_for(self, pattern, seconds=10, since=0):
        """Waits until the output after `since` holds `pattern` (bytes);
        the position just past it, else None."""
        end = time.monotonic() + seconds
        while True:
            with self._lock:
                at = self.output.find(pattern, since)
            if at >= 0:
                return at + len(pattern)
            if time.monotonic() > end:
                return None
            time.sleep(0.02)

    def type(self, data):
        os.write(self.master, data)

    def wait_exit(self, seconds=10):
        end = time.monotonic() + seconds
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() >= end:
                break
            time.sleep(0.02)
        return self.status

    def close(self):
        if self.wait_exit(0) is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wait_exit(2)
        self._reader.join(2)
        os.close(self.master)


def watch_resize_and_leave(viewer, server, protocol, columns, rows):
    """What every viewer goes through: the terminal taken over, half blocks,
    the record's line for its type and size, the whole picture again over 40
    rows after a change to 120 x 40, and the space bar giving the terminal
    back. The client's exit status."""
    check(viewer.wait_for(TAKE_OVER) is not None, "%s: the terminal is taken over" % protocol)
    check(viewer.wait_for(UPPER_HALF) is not None, "%s: the picture is drawn in half blocks" % protocol)
    check(server.wait_for_log(r"%s 127\.0\.0\.1:\d+ opened: xterm-256color, %dx%d, 256 colours" %
                              (protocol, columns, rows)),
          "%s: the record names the terminal's type, size and colours" % protocol)
    seen = len(viewer.output)
    viewer.resize(120, 40)
    check(viewer.wait_for(b"\x1b[40H", since=seen) is not None, "%s: a size change lays the picture out again" % protocol)
    viewer.type(b" ")
    check(viewer.wait_for(GIVE_BACK) is not None, "%s: the space bar gives the terminal back" % protocol)
    status = viewer.wait_exit(10)
    check(status is not None, "%s: the client ends when the server closes (status %s)" % (protocol, status))
    return status


IAC, SB, SE, WILL = 255, 250, 240, 251
FRAME_END = b"\x1b[?2026l"


def telnet_answers(columns, rows, term):
    """What a telnet client answers to the server's opening: its size and
    type, without waiting to be asked."""
    size = bytes([IAC, SB, 31, columns >> 8, columns & 255, rows >> 8, rows & 255, IAC, SE])
    return bytes([IAC, WILL, 31, IAC, WILL, 24]) + size + bytes([IAC, SB, 24, 0]) + term.encode() + bytes([IAC, SE])


class TelnetViewer:
    """A telnet viewer on a plain socket that reads everything and counts
    the frames (each ends its synchronized update)."""

    def __init__(self, port, columns=80, rows=24, term="xterm-256color"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.sendall(telnet_answers(columns, rows, term))
        self.frames = 0
        self.closed = False
        self._tail = b""
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        try:
            while True:
                chunk = self.sock.recv(1 << 16)
                if not chunk:
                    break
                data = self._tail + chunk
                self.frames += data.count(FRAME_END)
                self._tail = data[-(len(FRAME_END) - 1):]
        except OSError:
            pass
        self.closed = True

    def close(self):
        self.sock.close()
        self._reader.join(2)
