#!/usr/bin/env bash
# firedemo in a real terminal: tmux panes of a fixed size with true colour.
# What a person would see is read back with capture-pane and checked: the
# picture, its layout after a resize, the keys, and the terminal as it was
# before once the demo ends by the space bar, by SIGTERM or SIGHUP, or by a
# crash, the earlier screen back and nothing in the history. Exits 77
# (skipped) when tmux is not installed, or fails then in the test command's
# own runs (FIREDEMO_REQUIRE_TOOLS=1). tmux runs with a home and XDG folders
# of its own.
#
#   tmux_test.sh FIREDEMO [PICTURE_DIR]
#
# With PICTURE_DIR, the captured screens are also written there as PPM files.
set -u
bin=$(realpath "$1")
pictures=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/e2e_env.sh"
picture="python3 $here/pane_picture.py"

tmp=$(mktemp -d)
# tmux's sockets in the scratch folder, so none is left in /tmp.
export TMUX_TMPDIR=$tmp
socket="firedemo-test-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
isolate_home "$tmp"
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fail=1; }

# Standard output not a terminal: the terminal display refuses, with a line
# on standard error, and the run-time error report.
FIREDEMO_DISPLAY=terminal "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -eq 1 ] && grep -q "Illegal function call" "$tmp/out" && grep -q "not a terminal" "$tmp/err"; then
  ok "terminal display refused when standard output is a file"
else
  bad "standard output a file: status $status, out: $(cat "$tmp/out"), err: $(cat "$tmp/err")"
fi

if ! command -v tmux >/dev/null; then
  if [ "${FIREDEMO_REQUIRE_TOOLS:-}" = 1 ]; then
    bad "tmux is not installed, and the test command needs it (tools/install-deps tests installs it)"
    exit 1
  fi
  echo "tmux is not installed: skipping the terminal tests"
  exit 77
fi

# Starts a detached session NAME of COLUMNS x ROWS whose pane records the
# terminal modes, runs COMMAND (with $bin), records its exit status and the
# modes again, then waits without writing anything.
start() {
  local name=$1 columns=$2 rows=$3 command=$4
  mkdir -p "$tmp/$name"
  cat >"$tmp/$name/pane.sh" <<EOF
cd "$tmp/$name" || exit 1
exec 2>stderr  # the shell's own reports (a crash) stay off the pane
ulimit -c 0
unset FIREDEMO_DISPLAY
export FIREDEMO_FPS=30
stty -a >before
$command
echo \$? >status
stty -a >after
exec sleep 600
EOF
  # No window system: the program chooses the terminal by itself.
  env -u DISPLAY -u WAYLAND_DISPLAY bin="$bin" \
    tmux -L "$socket" -f /dev/null new-session -d -s "$name" -x "$columns" -y "$rows" \
    -e COLORTERM=truecolor -e bin="$bin" "sh $tmp/$name/pane.sh"
}

capture() { tmux_ capture-pane -t "$1" -e -p >"$2"; }

# Waits until the pane shows the picture as it should look at this size.
shows_picture() {
  local name=$1 columns=$2 rows=$3 label=$4
  local shot="$tmp/$name/$label.txt"
  for _ in $(seq 100); do
    tmux_ has-session -t "$name" 2>/dev/null || break
    capture "$name" "$shot"
    if $picture check "$shot" "$columns" "$rows" >/dev/null; then
      [ -n "$pictures" ] && $picture ppm "$shot" "$columns" "$rows" "$pictures/$name-$label.ppm"
      ok "$name: $label: the picture at ${columns}x${rows}"
      return 0
    fi
    sleep 0.1
  done
  bad "$name: $label: the picture at ${columns}x${rows} is wrong:"
  $picture check "$shot" "$columns" "$rows" "$tmp/$name-$label.ppm" | sed 's/^/  /'
  [ -n "$pictures" ] && cp "$tmp/$name-$label.ppm" "$pictures/"
  return 1
}

running() { [ ! -e "$tmp/$1/status" ]; }

wait_for_end() {
  for _ in $(seq 200); do
    [ -e "$tmp/$1/status" ] && [ -e "$tmp/$1/after" ] && return 0
    sleep 0.05
  done
  return 1
}

# The pane after the end: cleared, the cursor shown at the top left, no
# colour left, and the terminal modes as before.
restored() {
  local name=$1 expected=$2
  if ! wait_for_end "$name"; then
    bad "$name: still running"
    return
  fi
  local status
  status=$(cat "$tmp/$name/status")
  [ "$status" = "$expected" ] && ok "$name: exit status $status" || bad "$name: exit status $status, expected $expected"
  local text
  text=$(tmux_ capture-pane -t "$name" -p | tr -d ' \n')
  [ -z "$text" ] && ok "$name: pane cleared" || bad "$name: pane not cleared: $(printf '%s' "$text" | head -c 80)"
  tmux_ capture-pane -t "$name" -e -p >"$tmp/$name/end.txt"
  grep -q $'\e\[[0-9;]*[34]8;' "$tmp/$name/end.txt" && bad "$name: colours left on the pane"
  local cursor
  cursor=$(tmux_ display -p -t "$name" '#{cursor_x},#{cursor_y},#{cursor_flag}')
  [ "$cursor" = "0,0,1" ] && ok "$name: cursor shown at the top left" || bad "$name: cursor x,y,shown = $cursor"
  # The size is the pane's, changed by a resize; the rest is the modes.
  local size='s/rows [0-9]*; columns [0-9]*;//'
  if diff <(sed "$size" "$tmp/$name/before") <(sed "$size" "$tmp/$name/after") >"$tmp/$name/stty.diff"; then
    ok "$name: stty -a as before"
  else
    bad "$name: stty -a differs:"
    sed 's/^/  /' "$tmp/$name/stty.diff"
  fi
}

demo_pid() {
  local pane
  pane=$(tmux_ display -p -t "$1" '#{pane_pid}')
  ps -o pid= --ppid "$pane" | tr -d ' '
}

# 1. Keys, resizing and the space bar; what is typed after the space stays
#    in the terminal for the next program.
start keys 120 40 '"$bin"; s=$?; stty -a >after-demo; old=$(stty -g); stty -icanon min 0 time 20; head -c 3 >typed; stty "$old"; (exit $s)'
shows_picture keys 120 40 first
tmux_ resize-window -t keys -x 90 -y 30
shows_picture keys 90 30 resized
tmux_ send-keys -t keys x
tmux_ send-keys -t keys C-c
tmux_ send-keys -t keys Escape
kill -INT "$(demo_pid keys)"
sleep 0.5
running keys && ok "keys: x, Ctrl-C, Esc and SIGINT do not end it" || bad "keys: ended before the space bar"
shows_picture keys 90 30 after-keys
tmux_ send-keys -t keys -l ' xyz'  # in one burst
restored keys 0
[ "$(cat "$tmp/keys/typed" 2>/dev/null)" = xyz ] && ok "keys: xyz typed after the space reaches the next program" ||
  bad "keys: the next program read '$(cat "$tmp/keys/typed" 2>/dev/null)', not xyz"
size='s/rows [0-9]*; columns [0-9]*;//'
diff <(sed "$size" "$tmp/keys/before") <(sed "$size" "$tmp/keys/after-demo") >/dev/null && ok "keys: stty -a as before when the demo ended" ||
  bad "keys: the demo left other terminal modes"

# 2. No display: the terminal on standard input still gives the keys.
start none 80 24 'FIREDEMO_DISPLAY=none "$bin"'
# Keys sent once the demo has put the pane's terminal in raw mode.
pane_tty=$(tmux_ display-message -p -t none '#{pane_tty}')
for _ in $(seq 200); do
  [ -n "$(demo_pid none)" ] && stty -F "$pane_tty" -a 2>/dev/null | grep -q -- '-icanon' && break
  sleep 0.05
done
tmux_ send-keys -t none x C-c Enter
sleep 0.3
running none && ok "none: x, Ctrl-C and Enter do not end it" || bad "none: ended before the space bar"
tmux_ send-keys -t none Space
restored none 0

# 3. Signals: SIGTERM and SIGHUP end it as the space bar does; a crash
#    restores the terminal, then dies by its signal.
for case in TERM:0 HUP:0 SEGV:139 ABRT:134; do
  signal=${case%%:*}
  name=$(echo "$signal" | tr 'A-Z' 'a-z')
  start "$name" 80 24 '"$bin"'
  shows_picture "$name" 80 24 running
  pid=$(demo_pid "$name")
  if [ -n "$pid" ]; then
    kill -s "$signal" "$pid"
    restored "$name" "${case##*:}"
  else
    bad "$name: no demo process"
  fi
done

# 4. Keys from redirected input: the terminal is only drawn on, and the
#    space ends the demo with what follows it left for the next reader.
start piped 80 24 'printf "ab xy" | { "$bin"; s=$?; cat >rest; (exit $s); }'
restored piped 0
[ "$(cat "$tmp/piped/rest" 2>/dev/null)" = xy ] && ok "piped: ended at the space, xy left unread" ||
  bad "piped: left '$(cat "$tmp/piped/rest" 2>/dev/null)' unread, not xy"

# 5. The picture is drawn on the alternate screen: the line printed before
#    the demo is on the pane again after it, and none of the picture is in
#    the pane's history.
start earlier 80 24 'echo "the earlier screen"; "$bin"'
shows_picture earlier 80 24 running
tmux_ send-keys -t earlier Space
if wait_for_end earlier; then
  first=$(tmux_ capture-pane -t earlier -p | head -n1)
  [ "$first" = "the earlier screen" ] && ok "earlier: the earlier screen is back" ||
    bad "earlier: the pane's first line is '$first'"
  tmux_ capture-pane -t earlier -p -S - -E - >"$tmp/earlier/history.txt"
  if grep -q $'\u2580' "$tmp/earlier/history.txt" || [ "$(grep -c . "$tmp/earlier/history.txt")" -ne 1 ]; then
    bad "earlier: the pane's history holds more than the earlier line: $(head -c 200 "$tmp/earlier/history.txt")"
  else
    ok "earlier: nothing of the picture in the pane's history"
  fi
else
  bad "earlier: still running"
fi

exit $fail
