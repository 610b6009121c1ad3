#!/usr/bin/env bash
# The terminal pictures in real terminals under Xvfb, as a person sees them:
# kitty (kitty graphics, exact), xterm as a VT340 (sixel, within 3 % a
# channel), xterm with its default font and with DejaVu Sans Mono (half
# blocks: nothing outside the picture, no seams) and tmux in xterm (half
# blocks). In each, a still frame (still_picture) is shot and read back as
# pixels, then the demo itself runs: a key leaves it running, the space bar
# or SIGTERM ends it with status 0, the terminal cleared and its modes as
# before. Exits 77 (skipped) when a terminal or tool is not installed, or
# fails then in the test command's own runs (FIREDEMO_REQUIRE_TOOLS=1).
# Every program runs with a home, configuration, cache and runtime folder of
# its own, so nothing a terminal remembered (kitty's last window size, say)
# changes what it shows.
#
#   real_terminals_test.sh STILL_PICTURE FIREDEMO [SHOT_DIR]
#
# With SHOT_DIR, every screenshot is kept there as PNG.
set -u
still=$(realpath "$1")
bin=$(realpath "$2")
shots=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
check="python3 $here/screen_picture.py"

missing() {
  if [ "${FIREDEMO_REQUIRE_TOOLS:-}" = 1 ]; then
    echo "FAIL: $1 is not installed, and the test command needs it (tools/install-deps tests installs it)"
    exit 1
  fi
  echo "$1 is not installed: skipping the real terminals"
  exit 77
}
for tool in Xvfb xdotool import convert kitty xterm tmux python3 fc-list; do
  command -v "$tool" >/dev/null || missing "$tool"
done
fc-list | grep -q "DejaVu Sans Mono" || missing "DejaVu Sans Mono"

tmp=$(mktemp -d)
pids=()
xvfb=
cleanup() {
  # The terminals first, then the X server they draw on.
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait "${pids[@]}" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
       XDG_DATA_HOME="$tmp/home/.local/share" XDG_STATE_HOME="$tmp/home/.local/state" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
# The terminals in UTF-8, which the terminal display needs, whatever the
# user's locale (a minimal system has none set).
export LANG=C.UTF-8 LC_ALL=C.UTF-8
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fail=1; }

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$tmp/display")"
unset TMUX STY FIREDEMO_DISPLAY FIREDEMO_TERMINAL_GRAPHICS FIREDEMO_FPS

wait_for() {  # FILE [TENTHS]
  for _ in $(seq "${2:-100}"); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

shoot() {  # WINDOW NAME: the window as $dir/NAME.ppm (and a PNG in SHOT_DIR)
  import -window "$1" -depth 8 "$dir/$2.ppm"
  [ -n "$shots" ] && convert "$dir/$2.ppm" "$shots/$2.png"
  return 0
}

# shoot_until SECONDS WINDOW NAME CHECK...: shoots the window until
# `screen_picture.py CHECK...` passes on the shot or SECONDS have passed;
# the last check's lines in $out, its status returned.
shoot_until() {
  local deadline=$((SECONDS + $1)) window=$2 name=$3 status
  shift 3
  while :; do
    shoot "$window" "$name"
    out=$($check "$@") && return 0
    status=$?
    [ "$SECONDS" -lt "$deadline" ] || return "$status"
    sleep 0.2
  done
}

# The pane: the still frame, then the demo, each between `stty -a`
# records, the exit statuses noted, then quiet.
pane_script() {
  cat >"$dir/pane.sh" <<SCRIPT
cd "$dir" || exit 1
exec 2>stderr
unset DISPLAY
export COLORTERM=truecolor
echo \$\$ >shell
stty -a >before-still
"$still" "$dir"
echo \$? >status-still
stty -a >after-still
while [ ! -e go ]; do sleep 0.1; done
stty -a >before-demo
"$bin"
echo \$? >status-demo
stty -a >after-demo
exec sleep 60
SCRIPT
}

ended_cleanly() {  # RUN WINDOW LABEL BORDER
  local run=$1 window=$2 label=$3 border=$4
  if ! wait_for "$dir/after-$run" 50; then
    bad "$label: $run still running"
    return 1
  fi
  [ "$(cat "$dir/status-$run")" = 0 ] && ok "$label: $run ended with status 0" ||
    bad "$label: $run ended with status $(cat "$dir/status-$run")"
  diff -q "$dir/before-$run" "$dir/after-$run" >/dev/null && ok "$label: $run: stty -a as before" ||
    bad "$label: $run: stty -a differs"
  if shoot_until 10 "$window" "$label-$run-ended" cleared "$dir/$label-$run-ended.ppm" "$border"; then
    ok "$label: $run: the window cleared"
  else
    bad "$label: $run: the window not cleared: $out"
  fi
}

# run LABEL BORDER PICTURE ENDING COMMAND...: starts the terminal COMMAND
# (its window's instance name LABEL) on the pane script; checks the still
# frame as PICTURE (kitty, sixel or blocks), then the demo, ended by ENDING
# (space or TERM).
run() {
  local label=$1 border=$2 picture=$3 ending=$4
  shift 4
  dir="$tmp/$label"
  mkdir -p "$dir"
  pane_script
  "$@" &
  pids+=($!)
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --classname "$label" | head -n1)
  if [ -z "$window" ] || ! wait_for "$dir/shown"; then
    bad "$label: no window or no picture: $(cat "$dir/stderr" 2>/dev/null)"
    return
  fi
  local shot=$dir/$label-still.ppm
  case $picture in
    kitty) shoot_until 15 "$window" "$label-still" image "$shot" "$dir/frame.ppm" 0 "$border" ;;
    sixel) shoot_until 15 "$window" "$label-still" image "$shot" "$dir/frame.ppm" 8 "$border" ;;
    blocks) shoot_until 15 "$window" "$label-still" blocks "$shot" "$dir/blocks.ppm" "$dir/layout" "$border" ;;
  esac
  if [ $? -eq 0 ]; then ok "$label: the $picture picture: $out"; else bad "$label: the $picture picture: $out"; fi
  [ -n "$shots" ] && for f in frame.ppm blocks.ppm layout; do cp "$dir/$f" "$shots/$label-$f"; done
  xdotool windowfocus --sync "$window" key space
  ended_cleanly still "$window" "$label" "$border" || return
  touch "$dir/go"

  # The demo's fire: flames in a shot that differs from the one before it.
  shoot "$window" "$label-demo-start"
  if shoot_until 20 "$window" "$label-demo" burning "$dir/$label-demo.ppm" "$dir/$label-demo-start.ppm" "$border"; then
    ok "$label: the demo burns: $out"
  else
    bad "$label: the demo does not burn: $out"
  fi
  xdotool windowfocus --sync "$window" key x
  # That something does not happen takes a wait: three frames at the
  # default pace.
  sleep 0.3
  [ ! -e "$dir/status-demo" ] && ok "$label: a key leaves the demo running" || bad "$label: the demo ended on x"
  if [ "$ending" = space ]; then
    xdotool windowfocus --sync "$window" key space
  else
    kill -TERM "$(ps -o pid= --ppid "$(cat "$dir/shell")" | tr -d ' ')"
  fi
  ended_cleanly demo "$window" "$label" "$border"
}

kitty_options=(-c NONE -o placement_strategy=top-left -o initial_window_width=800 -o initial_window_height=600
               -o background=#000000)
xterm_sixel=(-xrm 'XTerm*decGraphicsID: vt340' -xrm 'XTerm*numColorRegisters: 256')

cat >"$tmp/tmux.conf" <<'EOF2'
set -g status off
set -ga terminal-overrides ',xterm*:Tc'
EOF2

run kitty 0 kitty space env LIBGL_ALWAYS_SOFTWARE=1 kitty --name kitty "${kitty_options[@]}" sh "$tmp/kitty/pane.sh"
run xterm-sixel 2 sixel TERM xterm -name xterm-sixel -geometry 120x40+0+0 "${xterm_sixel[@]}" -e sh "$tmp/xterm-sixel/pane.sh"
run xterm-fixed 2 blocks space xterm -name xterm-fixed -geometry 100x35+0+0 -e sh "$tmp/xterm-fixed/pane.sh"
run xterm-dejavu 2 blocks TERM xterm -name xterm-dejavu -geometry 90x30+0+0 -fa 'DejaVu Sans Mono' -fs 10 \
  -e sh "$tmp/xterm-dejavu/pane.sh"
run tmux 2 blocks space xterm -name tmux -geometry 90x30+0+0 -fa 'DejaVu Sans Mono' -fs 10 \
  -e tmux -L "firedemo-real-$$" -f "$tmp/tmux.conf" new-session sh "$tmp/tmux/pane.sh"
tmux -L "firedemo-real-$$" kill-server 2>/dev/null

exit $fail
