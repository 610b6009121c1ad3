#!/usr/bin/env bash
# The firedemo program as a user runs it: redirected input (read to its end,
# or failing), no display able to show the screen (the report also into a
# closed pipe), and refused settings.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # description, expected status, actual status
  if [ "$2" != "$3" ]; then echo "FAIL: $1: exit status $3, expected $2"; fail=1; else echo "ok: $1"; fi
}
headless() { env -u DISPLAY -u WAYLAND_DISPLAY FIREDEMO_DISPLAY=none FIREDEMO_FPS=0 "$@"; }

printf 'ab ' | headless timeout 20 "$bin" >"$tmp/out" 2>"$tmp/err"
check "input 'ab ' ends at the space" 0 $?
[ -s "$tmp/out" ] && { echo "FAIL: a normal end wrote to standard output"; fail=1; }

printf 'xxxx ' | headless timeout 20 "$bin" extra arguments are ignored >"$tmp/out"
check "input 'xxxx ' ends at the space" 0 $?

printf 'abc' | headless timeout 20 "$bin" >"$tmp/out"
check "input ending without a space ends normally" 0 $?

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
{ sleep 0.3; env -u DISPLAY -u WAYLAND_DISPLAY FIREDEMO_DISPLAY=window timeout 20 "$bin" </dev/null 2>"$tmp/err"; echo $? >"$tmp/status"; } | true
check "report into a closed pipe" 1 "$(cat "$tmp/status")"
[ -s "$tmp/err" ] || { echo "FAIL: closed pipe: standard error lost its line"; fail=1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u FIREDEMO_DISPLAY timeout 20 "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
check "no display able to show the screen" 1 $?
printf '\r\nIllegal function call in module FIREDEMO at address 0000:0001\r\n' >"$tmp/want"
cmp -s "$tmp/out" "$tmp/want" || { echo "FAIL: report bytes differ:"; od -c "$tmp/out"; fail=1; }
grep -q "FIREDEMO_DISPLAY" "$tmp/err" || { echo "FAIL: standard error does not say how to choose a display"; cat "$tmp/err"; fail=1; }

for setting in FIREDEMO_DISPLAY=nowhere FIREDEMO_FPS=fast FIREDEMO_FPS=0.009 FIREDEMO_FPS=0.0000000001 \
               FIREDEMO_FPS=0.000000001 FIREDEMO_FPS=10001; do
  env "$setting" timeout 20 "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
  check "$setting is refused" 2 $?
  grep -q "${setting%%=*}" "$tmp/err" || { echo "FAIL: $setting: message does not name the variable"; fail=1; }
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || { echo "FAIL: $setting: not one line"; fail=1; }
  [ -s "$tmp/out" ] && { echo "FAIL: $setting wrote to standard output"; fail=1; }
done
exit $fail
