#!/usr/bin/env python3
"""firedemo-serve under a crowd: 300 connections that never answer, 20
viewers that never read and 5 that send garbage must not starve a viewer
that reads; the silent ones are closed after the negotiation's 10 s, the
stuck ones dropped 30 s after they stopped taking bytes while the reader
keeps its frames, and the server lives on and ends on SIGTERM.

  crowd_test.py FIREDEMO-SERVE"""

import os
import random
import re
import socket
import sys
import threading
import time

from serve_support import Server, TelnetViewer, check, failures, finish, telnet_answers

FPS = 20


def stuck_viewer(port):
    """A viewer that negotiates and then never reads a byte."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    s.sendall(telnet_answers(120, 40, "xterm-direct"))
    return s


def garbage(port, stop):
    """Sends random bytes (no space, which would end it) until told to stop."""
    rng = random.Random(31)
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(1)
    while not stop.is_set():
        try:
            s.sendall(bytes(b if b != 32 else 33 for b in rng.randbytes(4096)))
            s.recv(1 << 16)
        except (socket.timeout, BlockingIOError):
            pass
        except OSError:
            return
        time.sleep(0.01)
    s.close()


def frames_over(viewer, seconds):
    before = viewer.frames
    time.sleep(seconds)
    return viewer.frames - before


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    server = Server(argv[0], "--telnet", "0", "--fps", str(FPS), "--max-per-address", "1000", "--max-viewers", "1000")
    port = server.ports["telnet"]
    reader = TelnetViewer(port)
    silent = [socket.create_connection(("127.0.0.1", port)) for _ in range(300)]
    stuck = [stuck_viewer(port) for _ in range(20)]
    stop = threading.Event()
    senders = [threading.Thread(target=garbage, args=(port, stop), daemon=True) for _ in range(5)]
    for t in senders:
        t.start()
    crowd_started = time.monotonic()

    # The reader's frames with the crowd at its worst: at least half the pace.
    got = frames_over(reader, 4)
    check(got >= 2 * FPS, "a reading viewer keeps its frames beside the crowd (%d in 4 s at %d fps)" % (got, FPS))

    # The silent ones are closed after the negotiation's deadline.
    for s in silent:
        s.settimeout(max(0.1, crowd_started + 14 - time.monotonic()))
    closed = 0
    for s in silent:
        try:
            while s.recv(1 << 16):
                pass
            closed += 1
        except OSError:
            pass
    took = time.monotonic() - crowd_started
    check(closed == 300 and took >= 9, "the 300 silent connections are closed after 10 s (%d closed by %.1f s)" % (closed, took))

    # The stuck ones: dropped 30 s after they stopped taking bytes, the reader unharmed meanwhile.
    drops = server.wait_for_log(r"(?s)(took nothing for 30 s.*){20}", seconds=45)
    took = time.monotonic() - crowd_started
    check(drops is not None and 29 <= took <= 45,
          "the 20 stuck viewers are dropped on time (%d dropped by %.1f s)" %
          (len(re.findall("took nothing for 30 s", server.log)), took))
    got = frames_over(reader, 2)
    check(got >= FPS, "the reader still gets its frames (%d in 2 s)" % got)
    check(not reader.closed and server.process.poll() is None, "the reader and the server live on")

    stop.set()
    for t in senders:
        t.join(5)
    for s in stuck:
        s.close()
    status = server.stop()
    check(status == 0, "SIGTERM ends the server with status 0 (status %s)" % status)
    reader.close()
    if failures:
        print(server.log[-3000:])
    return finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
