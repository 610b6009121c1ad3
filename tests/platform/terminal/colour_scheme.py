#!/usr/bin/env python3
"""A user's colour scheme in the terminal on standard input and output, as
scheme scripts set one: palette entries 0-21 through OSC 4 (16 orange, as
the common extension of a scheme to 16-21 has it).

  set           sets the scheme
  read FILE     asks for entries 0-21 (OSC 4 ; n ; ?, then the device
                attributes to end the answers, 3 s at most) and writes one
                line an entry to FILE: "n rrrr/gggg/bbbb", the answer in 16
                bits a component as X11 scales the digits, or "n -" when
                the terminal did not answer"""

import os
import re
import select
import sys
import termios
import time
import tty

SCHEME = [
    "1d/1f/21", "cc/66/66", "b5/bd/68", "f0/c6/74", "81/a2/be", "b2/94/bb", "8a/be/b7", "c5/c8/c6",
    "96/98/96", "cc/66/66", "b5/bd/68", "f0/c6/74", "81/a2/be", "b2/94/bb", "8a/be/b7", "ff/ff/ff",
    "de/93/5f", "a3/68/5a", "28/2a/2e", "37/3b/41", "b4/b7/b4", "e0/e0/e0",
]


def scaled(digits):
    return int(digits, 16) * 65535 // (16 ** len(digits) - 1)


def main():
    command = sys.argv[1]
    if command == "set":
        os.write(1, "".join("\033]4;%d;rgb:%s\033\\" % (n, c) for n, c in enumerate(SCHEME)).encode())
        return
    if command != "read":
        sys.exit(__doc__)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    answers = b""
    try:
        os.write(1, b"".join(b"\033]4;%d;?\007" % n for n in range(len(SCHEME))) + b"\033[c")
        end = time.monotonic() + 3
        while not re.search(rb"\033\[\?[0-9;]*c", answers) and time.monotonic() < end:
            if select.select([0], [], [], 0.1)[0]:
                answers += os.read(0, 4096)
    finally:
        termios.tcsetattr(0, termios.TCSANOW, saved)
    entries = {}
    for n, r, g, b in re.findall(rb"\033\]4;(\d+);rgb:([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})", answers):
        entries[int(n)] = "%04x/%04x/%04x" % tuple(scaled(v.decode()) for v in (r, g, b))
    with open(sys.argv[2], "w") as out:
        for n in range(len(SCHEME)):
            out.write("%d %s\n" % (n, entries.get(n, "-")))


if __name__ == "__main__":
    main()
