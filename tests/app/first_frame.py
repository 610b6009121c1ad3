#!/usr/bin/env python3
"""The first frame firedemo shows with FIREDEMO_SECONDS=SECONDS, against the
frame firedemo-capture records with --seconds CAPTURE_SECONDS (SECONDS when
not given) --frames 1 --raw.

firedemo runs on a pseudo-terminal of 32 x 12 cells of 10 x 20 pixels with
kitty graphics: its first picture is then a 320 x 240 palette PNG, the
screen with its rows stretched to 4:3 (picture row r shows screen row
(2r + 1) * 200 // 480). The PNG is decoded here and its indices compared
with the recorded frame's.

usage: first_frame.py FIREDEMO FIREDEMO_CAPTURE SECONDS [CAPTURE_SECONDS]
Exit status 0 when they match, 1 with the reason otherwise.
"""
import base64
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

WIDTH, HEIGHT, SHOWN_HEIGHT = 320, 200, 240


def shown_by_firedemo(firedemo, seconds):
    """The bytes firedemo wrote to its terminal, three frames then a space."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 12, 32, 320, 240))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM")}
    env.update(FIREDEMO_DISPLAY="terminal", FIREDEMO_TERMINAL_GRAPHICS="kitty", FIREDEMO_FPS="0",
               TERM="xterm-kitty", FIREDEMO_SECONDS=seconds)
    process = subprocess.Popen([firedemo], stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.DEVNULL, env=env)
    os.close(slave)
    process.stdin.write(b"xxx ")
    process.stdin.close()
    out, deadline = b"", time.monotonic() + 20
    while time.monotonic() < deadline:
        if select.select([master], [], [], 0.2)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program has ended and closed the terminal
                break
            if not chunk:
                break
            out += chunk
    os.close(master)
    try:
        status = process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        sys.exit("firedemo did not end")
    if status != 0:
        sys.exit(f"firedemo ended with status {status}")
    return out


def first_png(out):
    """The PNG of the first kitty image transmitted: its chunks' base64 joined."""
    start = out.find(b"\x1b_Ga=T,")
    if start < 0:
        sys.exit("no kitty image in what firedemo wrote")
    data = b""
    at = start
    while True:
        end = out.find(b"\x1b\\", at)
        if end < 0:
            sys.exit("a kitty chunk is cut short")
        control, _, payload = out[at + 3:end].partition(b";")
        data += payload
        if b"m=1" not in control.split(b","):
            return base64.b64decode(data)
        at = out.find(b"\x1b_G", end)
        if at < 0:
            sys.exit("the first image's last chunk is missing")


def decode_png(png):
    """(width, height, rows of palette indices) of an 8-bit palette PNG."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 3, 0):
        sys.exit(f"not an 8-bit palette PNG without interlace: {header}")
    raw = zlib.decompress(idat)
    rows, above = [], bytes(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up, corner = above[x], above[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        above = row
    return width, height, rows


def recorded_by_capture(capture, seconds):
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "frame.raw")
        subprocess.run([capture, "--seconds", seconds, "--frames", "1", "--raw", raw], check=True,
                       stdin=subprocess.DEVNULL, timeout=60)
        with open(raw, "rb") as f:
            return f.read()


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.strip().splitlines()[-2])
    firedemo, capture, seconds = sys.argv[1:4]
    capture_seconds = sys.argv[4] if len(sys.argv) == 5 else seconds
    width, height, rows = decode_png(first_png(shown_by_firedemo(firedemo, seconds)))
    if (width, height) != (WIDTH, SHOWN_HEIGHT):
        sys.exit(f"the picture is {width} x {height}, not {WIDTH} x {SHOWN_HEIGHT}")
    frame = recorded_by_capture(capture, capture_seconds)
    if len(frame) != WIDTH * HEIGHT:
        sys.exit(f"the recorded frame has {len(frame)} bytes")
    for r, row in enumerate(rows):
        y = (2 * r + 1) * HEIGHT // (2 * SHOWN_HEIGHT)
        want = frame[y * WIDTH:(y + 1) * WIDTH]
        if row != want:
            x = next(i for i in range(WIDTH) if row[i] != want[i])
            sys.exit(f"FIREDEMO_SECONDS={seconds}, --seconds {capture_seconds}: picture row {r} (screen row {y}) differs from the recorded frame "
                     f"first at x = {x}: {row[x]}, recorded {want[x]}")


main()
