# What every end-to-end shell script gives the outside programs it starts,
# to be sourced (bash): a home and XDG folders of their own, and Xvfb on a
# display number it picks itself (-displayfd), waited for with a deadline.
# The shell twin of e2e_env.py and xserver.py.

# isolate_home FOLDER: HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME,
# XDG_STATE_HOME and XDG_RUNTIME_DIR (mode 0700) exported as new folders
# under FOLDER.
isolate_home() {
  export HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" XDG_CACHE_HOME="$1/home/.cache" \
         XDG_DATA_HOME="$1/home/.local/share" XDG_STATE_HOME="$1/home/.local/state" XDG_RUNTIME_DIR="$1/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
}

# start_xvfb WIDTHxHEIGHT FOLDER [SECONDS]: Xvfb started with a home of its
# own (FOLDER/xvfb), its log FOLDER/xvfb.log; sets xvfb_pid and xvfb_display
# (":N"). Fails (status 1, the log's end on standard error) when the server
# ends or has not named its display within SECONDS (20). stop_xvfb ends it.
start_xvfb() {
  local size=$1 folder=$2 seconds=${3:-20} fifo=$2/displayfd
  mkdir -p "$folder"
  rm -f "$fifo"
  mkfifo "$fifo"
  (isolate_home "$folder/xvfb" && exec Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp 9>"$fifo" \
     >"$folder/xvfb.log" 2>&1) &
  xvfb_pid=$!
  # The FIFO opened for reading and writing, so that the open does not wait
  # for the server; read until the server names its display, ends, or the
  # deadline passes.
  local number= fd end=$((SECONDS + seconds))
  exec {fd}<>"$fifo"
  while [ -z "$number" ] && [ "$SECONDS" -lt "$end" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
    read -r -t 0.5 -u "$fd" number || true
  done
  exec {fd}<&-
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start: $(tail -3 "$folder/xvfb.log")" >&2
    stop_xvfb
    return 1
  fi
  xvfb_display=:$number
}

stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
}
