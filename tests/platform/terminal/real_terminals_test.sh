#!/usr/bin/env bash
# The terminal pictures in real terminals under Xvfb, as a person sees them:
# kitty (kitty graphics, exact), xterm as a VT340 (sixel, within 3 % a
# channel, larger once the window is enlarged), mlterm (sixel), xterm, st,
# alacritty and rxvt-unicode with its scrollbar (the palette mode: the
# terminal's palette set to the screen's), xterm with DejaVu Sans Mono asked
# for 24-bit half blocks, and tmux in xterm (half blocks). Half blocks are
# checked cell by cell, with no seams, and 4:3 within 2 % in the window's
# pixels. Each terminal first gets a colour scheme of the user's (entries
# 0-21, 16 orange; colour_scheme.py): black must stay black around and in
# the picture, and the scheme must read back unchanged after each run. In
# each, a still frame (still_picture) is shot and read back as pixels, then
# the demo itself runs: a key leaves it running, the space bar or SIGTERM
# ends it with status 0, the terminal cleared and its modes as before. Each terminal has
# an X server, a HOME and XDG folders of its own; a few run at once. Exits
# 77 (skipped) when a terminal or tool is not installed, or fails then in
# the test command's own runs (FIREDEMO_REQUIRE_TOOLS=1).
#
#   real_terminals_test.sh STILL_PICTURE FIREDEMO [SHOT_DIR]
#
# With SHOT_DIR, every screenshot is kept there as PNG.
set -u
still=$(realpath "$1")
bin=$(realpath "$2")
shots=${3:-}
[ -n "$shots" ] && mkdir -p "$shots" && shots=$(realpath "$shots")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/e2e_env.sh"
check="python3 $here/screen_picture.py"
scheme="python3 $here/colour_scheme.py"

missing() {
  if [ "${FIREDEMO_REQUIRE_TOOLS:-}" = 1 ]; then
    echo "FAIL: $1 is not installed, and the test command needs it (tools/install-deps tests installs it)"
    exit 1
  fi
  echo "$1 is not installed: skipping the real terminals"
  exit 77
}
for tool in Xvfb xdotool import convert kitty xterm st alacritty mlterm urxvt tmux python3 fc-list; do
  command -v "$tool" >/dev/null || missing "$tool"
done
fc-list | grep -q "DejaVu Sans Mono" || missing "DejaVu Sans Mono"

tmp=$(mktemp -d)
# tmux's sockets in the scratch folder, so none is left in /tmp.
export TMUX_TMPDIR=$tmp
runs=()
cleanup() {
  for p in "${runs[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
unset TMUX STY FIREDEMO_DISPLAY FIREDEMO_TERMINAL_GRAPHICS FIREDEMO_FPS COLORTERM
# The terminals in UTF-8, which the terminal display needs, whatever the
# user's locale (a minimal system has none set).
export LANG=C.UTF-8 LC_ALL=C.UTF-8

ok() { echo "ok: $label: $*"; }
bad() { echo "FAIL: $label: $*"; }

# until_ TENTHS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds (0) or TENTHS tenths of a second have passed (1).
now() { echo $((${EPOCHREALTIME/./} / 100000)); }
until_() {
  local end=$(($(now) + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$(now)" -ge "$end" ] && return 1
    sleep 0.1
  done
}
exists() { [ -e "$1" ]; }

shoot() {  # NAME: the window as $dir/NAME.ppm (and a PNG in SHOT_DIR), without a scrollbar on its left
  import -window "$window" -depth 8 "$dir/$1.ppm" 2>/dev/null || return 1
  [ "$scrollbar" -gt 0 ] && { convert "$dir/$1.ppm" -crop "+$scrollbar+0" +repage "$dir/$1.ppm" || return 1; }
  [ -n "$shots" ] && convert "$dir/$1.ppm" "$shots/$label-$1.png"
  return 0
}

# shows NAME KIND [MIN_SCALE]: a screenshot NAME shows the still frame as
# KIND (kitty, sixel, palette, blocks); what the check said is in $dir/NAME.out.
shows() {
  shoot "$1" || return 1
  case $2 in
    kitty) $check image "$dir/$1.ppm" "$dir/frame.ppm" 0 "$border" >"$dir/$1.out" ;;
    sixel) $check image "$dir/$1.ppm" "$dir/frame.ppm" 8 "$border" >"$dir/$1.out" ;;
    *) $check blocks "$dir/$1.ppm" "$dir/blocks.ppm" "$dir/layout" "$border" >"$dir/$1.out" ;;
  esac || return 1
  [ -z "${3:-}" ] || [ "$(sed -n 's/.*(scale \([0-9]*\).*/\1/p' "$dir/$1.out")" -ge "$3" ]
}
cleared() { shoot "$1" && $check cleared "$dir/$1.ppm" "$border" >"$dir/$1.out"; }
drawn() { shoot "$1" && ! $check cleared "$dir/$1.ppm" "$border" >/dev/null; }
burning() { shoot "$1" && $check burning "$dir/$1.ppm" "$dir/demo-start.ppm" "$border" "$2" >"$dir/$1.out"; }

# The pane: once the terminal has drawn a line (start), the screen cleared,
# the still frame, then the demo (go), each between `stty -a` records, the
# exit statuses noted, then quiet.
pane_script() {
  cat >"$dir/pane.sh" <<SCRIPT
cd "$dir" || exit 1
exec 2>stderr
unset DISPLAY
$pane_env
echo \$\$ >shell
printf '%s' "################ ready ################"
while [ ! -e start ]; do sleep 0.1; done
$scheme set
$scheme read scheme-before
printf '\033[H\033[2J'
stty -a >before-still
"$still" "$dir"
echo \$? >status-still
stty -a >after-still
$scheme read scheme-after-still
while [ ! -e go ]; do sleep 0.1; done
stty -a >before-demo
"$bin"
echo \$? >status-demo
stty -a >after-demo
$scheme read scheme-after-demo
exec sleep 600
SCRIPT
}

ended_cleanly() {  # RUN
  local run=$1
  if ! until_ 100 exists "$dir/after-$run"; then
    bad "$run still running"
    return 1
  fi
  [ "$(cat "$dir/status-$run")" = 0 ] && ok "$run ended with status 0" ||
    bad "$run ended with status $(cat "$dir/status-$run")"
  # The size is the window's, changed by an enlargement; the rest is the modes.
  local size='s/rows [0-9]*; columns [0-9]*;//'
  diff -q <(sed "$size" "$dir/before-$run") <(sed "$size" "$dir/after-$run") >/dev/null &&
    ok "$run: stty -a as before" || bad "$run: stty -a differs"
  if until_ 50 cleared "$run-ended"; then
    ok "$run: the window cleared"
  else
    bad "$run: the window not cleared: $(cat "$dir/$run-ended.out")"
  fi
  # The user's colour scheme, where the terminal answers colour queries.
  if ! until_ 50 exists "$dir/scheme-after-$run"; then
    bad "$run: the colour scheme was not read back"
  elif ! grep -qv ' -$' "$dir/scheme-before"; then
    ok "$run: no colour scheme to read back (the terminal answers no colour queries)"
  elif cmp -s "$dir/scheme-before" "$dir/scheme-after-$run"; then
    ok "$run: the colour scheme reads back unchanged"
  else
    bad "$run: the colour scheme changed: $(diff "$dir/scheme-before" "$dir/scheme-after-$run" | grep '^>' | head -3 | tr '\n' ' ')"
  fi
}

# run LABEL CLASS BORDER PICTURE ENDING GROW COMMAND...: on an X server of
# its own, starts the terminal COMMAND (its window's instance name CLASS)
# on the pane script (with $pane_env); checks the still frame shows as
# PICTURE (kitty, sixel, palette or blocks), and with GROW (WIDTHxHEIGHT)
# that the image grows when the window is enlarged to that (whole cells);
# then the demo,
# ended by ENDING (space or TERM).
run() {
  label=$1
  local class=$2
  border=${3%+*} scrollbar=0
  [ "$3" != "$border" ] && scrollbar=${3#*+}
  local picture=$4 ending=$5 grow=$6
  shift 6
  dir="$tmp/$label"
  term=
  trap 'kill $term 2>/dev/null; stop_xvfb; wait 2>/dev/null' EXIT
  # The X server, the terminal and every tool of the run with a home and
  # XDG folders of their own.
  isolate_home "$dir"
  if ! start_xvfb 1280x1024 "$dir"; then
    bad "no X server"
    return
  fi
  export DISPLAY=$xvfb_display
  pane_script
  "$@" >"$dir/terminal.log" 2>&1 &
  term=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --classname "$class" 2>/dev/null | head -n1)
  # Started as a person would, in a terminal that is up: once it has drawn
  # the pane's first line.
  [ -n "$window" ] && until_ 200 drawn ready && touch "$dir/start"
  if [ -z "$window" ] || ! until_ 200 exists "$dir/shown"; then
    bad "no window or no picture: $(cat "$dir/stderr" 2>/dev/null)"
    return
  fi
  [ -n "$shots" ] && for f in frame.ppm blocks.ppm layout; do cp "$dir/$f" "$shots/$label-$f"; done
  local chosen
  chosen=$(cat "$dir/picture")
  [ "$chosen" = "$picture" ] && ok "the terminal's answers chose $chosen" || bad "$chosen chosen, not $picture"
  if until_ 100 shows still "$picture"; then
    ok "the $picture picture: $(tr '\n' ' ' <"$dir/still.out")"
  else
    bad "the $picture picture: $(tr '\n' ' ' <"$dir/still.out")"
  fi
  if [ -n "$grow" ]; then
    local scale
    scale=$(sed -n 's/.*(scale \([0-9]*\).*/\1/p' "$dir/still.out")
    xdotool windowsize "$window" "${grow%x*}" "${grow#*x}"
    if until_ 100 shows grown "$picture" $((${scale:-1} + 1)); then
      ok "enlarged to $grow: $(head -n1 "$dir/grown.out")"
    else
      bad "enlarged to $grow, the image did not grow: $(tr '\n' ' ' <"$dir/grown.out")"
    fi
  fi
  xdotool windowfocus --sync "$window" key space
  ended_cleanly still || return
  touch "$dir/go"

  # The demo's fire: flames of every colour, in a shot that differs from
  # the first one.
  until_ 100 drawn demo-start
  if until_ 100 burning demo "$picture"; then
    ok "the demo burns: $(tr '\n' ' ' <"$dir/demo.out")"
  else
    bad "the demo does not burn: $(tr '\n' ' ' <"$dir/demo.out")"
  fi
  xdotool windowfocus --sync "$window" key x
  # Given time to end (half a second), the demo is still running.
  ! until_ 5 exists "$dir/status-demo" && ok "a key leaves the demo running" || bad "the demo ended on x"
  if [ "$ending" = space ]; then
    xdotool windowfocus --sync "$window" key space
  else
    kill -TERM "$(ps -o pid= --ppid "$(cat "$dir/shell")" | tr -d ' ')"
  fi
  ended_cleanly demo
}

kitty_options=(-c NONE -o placement_strategy=top-left -o initial_window_width=800 -o initial_window_height=600
               -o background=#000000)
xterm_sixel=(-xrm 'XTerm*decGraphicsID: vt340' -xrm 'XTerm*numColorRegisters: 256')
cat >"$tmp/tmux.conf" <<'EOF2'
set -g status off
set -ga terminal-overrides ',xterm*:Tc'
EOF2

# At most as many at once as there are processors (2 to 4).
parallel=$(nproc 2>/dev/null || echo 2)
[ "$parallel" -lt 2 ] && parallel=2
[ "$parallel" -gt 4 ] && parallel=4
start() {  # LABEL PANE_ENV ARGS...: run in the background, its report in $tmp/LABEL.log
  local name=$1
  pane_env=$2
  shift 2
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  (run "$name" "$@") >"$tmp/$name.log" 2>&1 &
  runs+=($!)
  labels+=("$name")
}
labels=()

start kitty "" kitty 0 kitty space "" env LIBGL_ALWAYS_SOFTWARE=1 kitty --name kitty "${kitty_options[@]}" \
  sh "$tmp/kitty/pane.sh"
start alacritty "" alacritty 0 palette TERM "" env LIBGL_ALWAYS_SOFTWARE=1 alacritty --class alacritty \
  -o window.dimensions.columns=100 -o window.dimensions.lines=35 -e sh "$tmp/alacritty/pane.sh"
start xterm-sixel "" xterm-sixel 2 sixel TERM 1000x797 xterm -name xterm-sixel -geometry 80x30+0+0 \
  "${xterm_sixel[@]}" -e sh "$tmp/xterm-sixel/pane.sh"
start mlterm "" xterm 2 sixel space "" mlterm --sbmod=none --geometry 80x30 -e sh "$tmp/mlterm/pane.sh"
start st "" st 2 palette space "" st -n st -g 100x35+0+0 -e sh "$tmp/st/pane.sh"
# rxvt-unicode with its scrollbar (on the left, 12 pixels wide, cut off the
# shots): it counts the scrollbar in the text area it reports.
start urxvt "" urxvt 2+12 palette TERM "" urxvt -name urxvt -geometry 100x35+0+0 -bg black -fg white \
  -e sh "$tmp/urxvt/pane.sh"
start xterm-fixed "" xterm-fixed 2 palette space "" xterm -name xterm-fixed -geometry 100x35+0+0 \
  -e sh "$tmp/xterm-fixed/pane.sh"
start xterm-dejavu "export COLORTERM=truecolor FIREDEMO_TERMINAL_GRAPHICS=blocks" xterm-dejavu 2 blocks TERM "" \
  xterm -name xterm-dejavu -geometry 90x30+0+0 -fa 'DejaVu Sans Mono' -fs 10 -e sh "$tmp/xterm-dejavu/pane.sh"
start tmux "export COLORTERM=truecolor" tmux 2 blocks space "" xterm -name tmux -geometry 90x30+0+0 \
  -fa 'DejaVu Sans Mono' -fs 10 -e tmux -L "firedemo-real-$$" -f "$tmp/tmux.conf" new-session sh "$tmp/tmux/pane.sh"
wait
tmux -L "firedemo-real-$$" kill-server 2>/dev/null

fail=0
for name in "${labels[@]}"; do
  cat "$tmp/$name.log"
  grep -q "^FAIL" "$tmp/$name.log" && fail=1
  grep -q "^ok: $name: demo: the window cleared" "$tmp/$name.log" || { echo "FAIL: $name: did not run to the end"; fail=1; }
done
exit $fail
