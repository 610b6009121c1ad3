#!/usr/bin/env bash
# Measures what the terminal display costs, side by side with cacafire
# (Debian caca-utils), the nearest program a user would run instead: bytes
# written to the terminal per frame (mean and largest) and CPU seconds per
# second, each program alone on a pseudo-terminal of the given size (cells
# of 10 x 20 pixels) whose output is read as fast as it comes and thrown
# away, as a fast terminal would, all at the same time, firedemo at its
# default pace. Nothing answers the terminal's queries, so firedemo's modes
# are named by the environment, as each run says.
#
#   tests/platform/terminal/measure.sh FIREDEMO [SECONDS]
#
# CPU time is the process's user + system time from /proc over the window
# (after a two-second start). Bytes are counted by a small preloaded library
# that adds up what the program writes to the terminal between frames: for
# firedemo a frame is one synchronized update, for cacafire one call of
# caca_refresh_display.
set -euo pipefail
bin=$(realpath "$1")
window=${2:-20}
command -v python3 >/dev/null && command -v cacafire >/dev/null || { echo "needs python3 and cacafire" >&2; exit 1; }

tmp=$(mktemp -d)
drivers=()
cleanup() {
  for p in "${drivers[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# on_pty PIDFILE COLUMNS ROWS COMMAND...: COMMAND on a new pseudo-terminal
# of that size, its process id in PIDFILE; its output read and dropped
# until it ends or this is killed (which hangs the terminal up).
cat >"$tmp/on_pty.py" <<'EOF'
import fcntl, os, pty, struct, sys, termios
pidfile, columns, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
pid, master = pty.fork()
if pid == 0:
    os.execvp(sys.argv[4], sys.argv[4:])
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * 10, rows * 20))
with open(pidfile, "w") as f:
    f.write("%d\n" % pid)
try:
    while os.read(master, 1 << 16):
        pass
except OSError:
    pass
EOF

cat >"$tmp/frames.c" <<'EOF'
// Adds up the bytes a program writes to terminals, frame by frame, and
// appends each frame's count to the file FRAME_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long frameBytes;
static int logFd = -1;
static signed char terminalFd[1024];  // 0 unknown, 1 terminal, -1 not

static ssize_t realWrite(int fd, const void* b, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  return real(fd, b, n);
}

static void endFrame(void) {
  if (frameBytes == 0) return;
  if (logFd < 0) logFd = open(getenv("FRAME_LOG"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  char line[32];
  const int len = snprintf(line, sizeof line, "%ld\n", frameBytes);
  realWrite(logFd, line, (size_t)len);
  frameBytes = 0;
}

ssize_t write(int fd, const void* b, size_t n) {
  const ssize_t done = realWrite(fd, b, n);
  if (fd >= 0 && fd < 1024) {
    if (terminalFd[fd] == 0) terminalFd[fd] = isatty(fd) ? 1 : -1;
    if (terminalFd[fd] == 1 && done > 0) {
      if (n >= 8 && memcmp(b, "\x1b[?2026h", 8) == 0) endFrame();  // firedemo starts a frame
      frameBytes += done;
    }
  }
  return done;
}

int caca_refresh_display(void* display) {  // cacafire ends a frame
  static int (*real)(void*);
  if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "caca_refresh_display");
  const int r = real(display);
  endFrame();
  return r;
}
EOF
cc -O2 -shared -fPIC -o "$tmp/frames.so" "$tmp/frames.c" -ldl

# name, columns, rows, environment, command
runs=()
for size in 80x24 160x50 320x100; do
  runs+=("firedemo-24bit-$size ${size%x*} ${size#*x} COLORTERM=truecolor:FIREDEMO_DISPLAY=terminal $bin")
  runs+=("firedemo-256-$size ${size%x*} ${size#*x} COLORTERM=:FIREDEMO_DISPLAY=terminal $bin")
  # Nothing answers the queries: the palette mode and the images are named.
  runs+=("firedemo-palette-$size ${size%x*} ${size#*x} FIREDEMO_TERMINAL_GRAPHICS=palette:FIREDEMO_DISPLAY=terminal $bin")
  runs+=("firedemo-kitty-$size ${size%x*} ${size#*x} FIREDEMO_TERMINAL_GRAPHICS=kitty:FIREDEMO_DISPLAY=terminal $bin")
  runs+=("firedemo-sixel-$size ${size%x*} ${size#*x} FIREDEMO_TERMINAL_GRAPHICS=sixel:FIREDEMO_DISPLAY=terminal $bin")
  runs+=("cacafire-$size ${size%x*} ${size#*x} CACA_DRIVER=ncurses cacafire")
done

for run in "${runs[@]}"; do
  read -r name columns rows environment command <<<"$run"
  envs=(TERM=xterm-256color "FRAME_LOG=$tmp/$name.frames" "LD_PRELOAD=$tmp/frames.so")
  IFS=: read -ra pairs <<<"$environment"
  envs+=("${pairs[@]}")
  : >"$tmp/$name.frames"
  env -u DISPLAY -u WAYLAND_DISPLAY -u FIREDEMO_FPS -u TMUX -u COLORTERM "${envs[@]}" \
    python3 "$tmp/on_pty.py" "$tmp/$name.pid" "$columns" "$rows" $command &
  drivers+=($!)
done
sleep 2

cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system, in clock ticks
declare -A pid startCpu startFrames
for run in "${runs[@]}"; do
  read -r name _ <<<"$run"
  pid[$name]=$(cat "$tmp/$name.pid")
  startCpu[$name]=$(cpu "${pid[$name]}")
  startFrames[$name]=$(wc -l <"$tmp/$name.frames")
done
start=$(date +%s.%N)
sleep "$window"
end=$(date +%s.%N)
declare -A endCpu endFrames
for run in "${runs[@]}"; do
  read -r name _ <<<"$run"
  endCpu[$name]=$(cpu "${pid[$name]}")
  endFrames[$name]=$(wc -l <"$tmp/$name.frames")
done
ticks=$(getconf CLK_TCK)

declare -A line bytes
for run in "${runs[@]}"; do
  read -r name _ <<<"$run"
  used=$(( ${endCpu[$name]} - ${startCpu[$name]} ))
  line[$name]=$(sed -n "$(( ${startFrames[$name]} + 1 )),${endFrames[$name]}p" "$tmp/$name.frames" |
    awk -v used="$used" -v ticks="$ticks" -v t="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '
    { n++; sum += $1; if ($1 > max) max = $1 }
    END { printf "%10.1f %12.0f %12d %10.0f %12.3f %.0f\n", n / t, sum / n, max, sum / t / 1000, used / ticks / t, sum / n }')
  bytes[$name]=${line[$name]##* }
done
# Each firedemo run's bytes a frame against cacafire's at the same size.
printf '%-28s %10s %12s %12s %10s %12s %12s\n' program frames/s "bytes/frame" "largest" "KB/s" "CPU s/s" "of cacafire"
for run in "${runs[@]}"; do
  read -r name _ <<<"$run"
  caca=${bytes[cacafire-${name##*-}]}
  printf '%-28s %s %11.0f%%\n' "$name" "${line[$name]% *}" "$(awk -v a="${bytes[$name]}" -v b="$caca" 'BEGIN { print 100 * a / b }')"
done
