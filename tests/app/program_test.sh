#!/usr/bin/env bash
# The firedemo program as a user runs it: redirected input (read to its end,
# or failing), no display able to show the screen (the report also into a
# closed pipe), refused settings, --help and --version, and a run repeated
# with FIREDEMO_SECONDS against the frame firedemo-capture records.
set -u
bin=$1 version=$2 capture=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # description, expected status, actual status
  if [ "$2" != "$3" ]; then echo "FAIL: $1: exit status $3, expected $2"; fail=1; else echo "ok: $1"; fi
}
headless() { env -u DISPLAY -u WAYLAND_DISPLAY FIREDEMO_DISPLAY=none FIREDEMO_FPS=0 "$@"; }

# One byte is read a frame: the space, the third, ends the run, and what
# follows it is left unread for the next reader of the file.
printf 'ab xyz' >"$tmp/in"
{ headless timeout 20 "$bin" >"$tmp/out" 2>"$tmp/err"; echo $? >"$tmp/status"; cat >"$tmp/rest"; } <"$tmp/in"
check "input 'ab xyz' ends at the space" 0 "$(cat "$tmp/status")"
[ "$(cat "$tmp/rest")" = xyz ] || { echo "FAIL: 'ab xyz': not three bytes read, the rest is '$(cat "$tmp/rest")'"; fail=1; }
[ -s "$tmp/out" ] && { echo "FAIL: a normal end wrote to standard output"; fail=1; }

# From a pipe too: the bytes after the space are still in it.
printf 'xxxx yz' | { headless timeout 20 "$bin" extra arguments are ignored >"$tmp/out"; echo $? >"$tmp/status"; cat >"$tmp/rest"; }
check "piped input 'xxxx yz' ends at the space" 0 "$(cat "$tmp/status")"
[ "$(cat "$tmp/rest")" = yz ] || { echo "FAIL: piped 'xxxx yz': the rest is '$(cat "$tmp/rest")', not yz"; fail=1; }

printf 'abc' >"$tmp/in"
{ headless timeout 20 "$bin" >"$tmp/out"; echo $? >"$tmp/status"; cat >"$tmp/rest"; } <"$tmp/in"
check "input ending without a space ends normally" 0 "$(cat "$tmp/status")"
[ -s "$tmp/rest" ] && { echo "FAIL: 'abc': not read to its end, '$(cat "$tmp/rest")' left"; fail=1; }

headless timeout 20 "$bin" </dev/null >"$tmp/out"
check "empty input ends normally" 0 $?

# Input that cannot be read (a directory) is not the end of the input.
headless timeout 20 "$bin" </ >"$tmp/out" 2>"$tmp/err"
check "unreadable input" 1 $?
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "standard input.*Is a directory" "$tmp/err" ||
  { echo "FAIL: unreadable input: not one line naming it:"; cat "$tmp/err"; fail=1; }
[ -s "$tmp/out" ] && { echo "FAIL: unreadable input wrote to standard output"; fail=1; }

# A closed standard descriptor is opened on /dev/null before anything else
# takes its number (the signals' pipe as standard input froze the demo): a
# closed input is an empty one.
for closed in '<&-' '<&- >&- 2>&-'; do
  eval "headless timeout 10 \"\$bin\" </dev/null $closed"
  check "standard descriptors closed ($closed): the demo ends after its first frame" 0 $?
done

# The report written into a pipe whose reader has gone: still status 1.
# The pipe's read end is closed before the program starts.
python3 -c '
import os, subprocess, sys
read, write = os.pipe()
os.close(read)
with open(sys.argv[2], "wb") as err:
    command = ["env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "FIREDEMO_DISPLAY=window", "timeout", "20", sys.argv[1]]
    sys.exit(subprocess.run(command, stdin=subprocess.DEVNULL, stdout=write, stderr=err).returncode)
' "$bin" "$tmp/err" </dev/null
echo $? >"$tmp/status"
check "report into a closed pipe" 1 "$(cat "$tmp/status")"
[ -s "$tmp/err" ] || { echo "FAIL: closed pipe: standard error lost its line"; fail=1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u FIREDEMO_DISPLAY timeout 20 "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
check "no display able to show the screen" 1 $?
printf '\r\nIllegal function call in module FIREDEMO at address 0000:0001\r\n' >"$tmp/want"
cmp -s "$tmp/out" "$tmp/want" || { echo "FAIL: report bytes differ:"; od -c "$tmp/out"; fail=1; }
grep -q "FIREDEMO_DISPLAY" "$tmp/err" || { echo "FAIL: standard error does not say how to choose a display"; cat "$tmp/err"; fail=1; }

for setting in FIREDEMO_DISPLAY=nowhere FIREDEMO_FPS=fast FIREDEMO_FPS=0.009 FIREDEMO_FPS=0.0000000001 \
               FIREDEMO_FPS=0.000000001 FIREDEMO_FPS=10001 FIREDEMO_SECONDS=noon FIREDEMO_SECONDS=86400 \
               FIREDEMO_SECONDS=12:60:00 FIREDEMO_SECONDS=-1 FIREDEMO_SCALE=integer; do
  env "$setting" timeout 20 "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
  check "$setting is refused" 2 $?
  grep -q "${setting%%=*}" "$tmp/err" || { echo "FAIL: $setting: message does not name the variable"; fail=1; }
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || { echo "FAIL: $setting: not one line"; fail=1; }
  [ -s "$tmp/out" ] && { echo "FAIL: $setting wrote to standard output"; fail=1; }
done

# --help and --version print and end with status 0 whatever else is given;
# the demo does not start (with endless input of other keys it would run
# until the timeout).
for args in "--help" "--root --help" "--version" "-x --version"; do
  # shellcheck disable=SC2086
  headless timeout 10 "$bin" $args </dev/zero >"$tmp/out" 2>"$tmp/err"
  check "firedemo $args" 0 $?
  [ -s "$tmp/err" ] && { echo "FAIL: firedemo $args wrote to standard error: $(cat "$tmp/err")"; fail=1; }
  case $args in
    *--help)
      for want in "usage: firedemo" FIREDEMO_DISPLAY FIREDEMO_FPS FIREDEMO_TERMINAL_GRAPHICS FIREDEMO_SECONDS FIREDEMO_SCALE \
                  Space "man 6 firedemo"; do
        grep -q -- "$want" "$tmp/out" || { echo "FAIL: firedemo $args does not mention $want"; fail=1; }
      done ;;
    *) [ "$(cat "$tmp/out")" = "firedemo $version" ] ||
         { echo "FAIL: firedemo $args printed '$(cat "$tmp/out")', not 'firedemo $version'"; fail=1; } ;;
  esac
done
headless timeout 10 "$bin" --help </dev/zero >/dev/full 2>"$tmp/err"
check "--help into a full device" 1 $?
grep -q "cannot write to standard output" "$tmp/err" || { echo "FAIL: --help into /dev/full: $(cat "$tmp/err")"; fail=1; }

# FIREDEMO_SECONDS fixes the seed: the first frame shown on a terminal is
# the one firedemo-capture records for that time of day, however it is
# written (read to the hundredth, as --seconds is), and not another's.
first_frame() {  # SECONDS [CAPTURE_SECONDS]
  python3 "$(dirname "$0")/first_frame.py" "$bin" "$capture" "$@"
}
for seconds in 43200 3723.45 0; do
  first_frame "$seconds"
  check "FIREDEMO_SECONDS=$seconds shows the frame recorded with --seconds $seconds" 0 $?
done
first_frame 12:00:00 43200 && first_frame 43200.001 43200
check "FIREDEMO_SECONDS=12:00:00 and 43200.001 show the frame of 43200" 0 $?
first_frame 43201 43200 >/dev/null 2>&1
check "FIREDEMO_SECONDS=43201 does not show the frame of 43200" 1 $?
exit $fail
