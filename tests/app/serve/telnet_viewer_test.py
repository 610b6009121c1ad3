#!/usr/bin/env python3
"""firedemo-serve with Debian's telnet client in a pseudo-terminal: the
viewer sees half blocks laid out for its size, a size change lays the
picture out again, the space bar gives the terminal back and ends the
connection; SIGTERM gives every viewer's terminal back with a goodbye line
and ends the server within a second. The server's record names each viewer. A
viewer over the limit from one address is refused with one line; a low
open-file limit is raised and the viewers fitted to it; a bad argument is
named in one line.

  telnet_viewer_test.py FIREDEMO-SERVE"""

import resource
import shutil
import signal
import socket
import subprocess
import sys
import time

from serve_support import (GIVE_BACK, UPPER_HALF, Client, Server, check, e2e_env, failures, finish,
                           watch_resize_and_leave)


def telnet(server, columns, rows, term="xterm-256color"):
    env = dict(server.env, TERM=term)
    return Client(["telnet", "127.0.0.1", str(server.ports["telnet"])], env, columns, rows)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("telnet"):
        return e2e_env.missing_tool("telnet")
    server = Server(argv[0], "--telnet", "0", "--fps", "20")
    check(server.ports.get("telnet"), "the server listens on a free port")

    viewer = telnet(server, 80, 24)
    watch_resize_and_leave(viewer, server, "telnet", 80, 24)
    check(server.wait_for_log(r"telnet 127\.0\.0\.1:\d+ closed after [\d.]+ s, \d+ frames \(\d+ skipped\): the space bar"),
          "the record says why the viewer left")
    viewer.close()

    # Two viewers, one in 24-bit colour, and the server stopped under them.
    viewers = [telnet(server, 100, 30, "xterm-direct"), telnet(server, 60, 20)]
    for v in viewers:
        check(v.wait_for(UPPER_HALF) is not None, "a viewer watches before the server stops")
    check(viewers[0].wait_for(b"\x1b[48;2;") is not None, "xterm-direct gets 24-bit colour")
    check(server.wait_for_log(r"opened: xterm-direct, 100x30, 24-bit colours"), "the record says 24-bit")
    began = time.monotonic()
    status = server.stop()
    took = time.monotonic() - began
    check(status == 0, "SIGTERM ends the server with status 0 (status %s)" % status)
    check(took < 1.0, "within a second (%.2f s)" % took)
    for v in viewers:
        at = v.wait_for(GIVE_BACK, 5)
        check(at is not None and v.wait_for(b"goodbye", 5, since=at) is not None,
              "each viewer's terminal is given back, then a goodbye line")
        if at is None or b"goodbye" not in v.output[at:]:
            print("  the viewer's last bytes: %r (status %s)" % (v.output[-300:], v.status))
        v.close()
    if failures:
        print(server.log)

    # Over the limit from one address: one line, then the connection closes;
    # a place that frees up is taken again.
    limited = Server(argv[0], "--telnet", "0", "--max-per-address", "2")
    port = limited.ports["telnet"]
    first = [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(2)]
    for s in first:
        s.recv(64)  # the server's opening: it took this one
    third = socket.create_connection(("127.0.0.1", port), timeout=5)
    refusal = b""
    while chunk := third.recv(256):
        refusal += chunk
    check(refusal == b"too many viewers now; try again later\r\n", "the third from one address is refused (%r)" % refusal)
    first.pop().close()
    again = b""
    for _ in range(50):  # until the server has seen the close
        retry = socket.create_connection(("127.0.0.1", port), timeout=5)
        again = retry.recv(64)
        retry.close()
        if again.startswith(b"\xff"):
            break
        time.sleep(0.05)
    check(again.startswith(b"\xff"), "a freed place is taken again")
    for s in first:
        s.close()
    check(limited.stop(signal.SIGHUP) == 0, "SIGHUP ends the server too, with status 0")

    # The open-file limit raised to its hard limit, and the viewers fitted to it.
    def low_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (64, 100))
    fitted = subprocess.Popen([argv[0], "--telnet", "0"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, preexec_fn=low_limit, text=True)
    first_line = fitted.stderr.readline().strip()
    fitted.send_signal(signal.SIGTERM)
    fitted.communicate(timeout=5)
    check(first_line == "firedemo-serve: at most 36 viewers, to fit the open-file limit (100)",
          "a low open-file limit is raised to its hard limit and the viewers fitted to it (%r)" % first_line)

    # A bad argument: one line naming it, status 2.
    bad = subprocess.run([argv[0], "--telnet", "localhost:23"], stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=5)
    check(bad.returncode == 2 and bad.stderr.count("\n") == 1 and "--telnet localhost:23" in bad.stderr,
          "a bad argument is named in one line, status 2 (%d: %r)" % (bad.returncode, bad.stderr))
    return finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
