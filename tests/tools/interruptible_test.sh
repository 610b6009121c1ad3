#!/usr/bin/env bash
# interruptible (tools/lib/privileges.sh), which lets install-deps and
# run-demo end with 130 when Ctrl-C reaches a command that catches it and
# exits on its own terms, as apt, dpkg and sudo do: bash alone would go on.
# Ctrl-C is SIGINT to the whole process group, as a terminal sends it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: $3, not $2"; failures=$((failures + 1)); fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# script COMMAND: a tool as install-deps is, running COMMAND through
# interruptible and then saying it went on.
cat >"$tmp/tool" <<SCRIPT
set -eu
. "$here/../../tools/lib/privileges.sh"
status=0
interruptible "\$@" || status=\$?
echo "went on after status \$status" >"$tmp/went-on"
exit \$status
SCRIPT

# in_group SECONDS COMMAND...: the tool in a process group of its own, sent
# SIGINT after SECONDS (none: never); its status.
in_group() {
  local after=$1 pid status=0
  shift
  rm -f "$tmp/went-on" "$tmp/started"
  setsid bash "$tmp/tool" "$@" &
  pid=$!
  if [ -n "$after" ]; then
    for _ in $(seq 100); do [ -e "$tmp/started" ] && break; sleep 0.05; done
    sleep "$after"
    kill -INT -- "-$pid"
  fi
  wait "$pid" || status=$?
  echo "$status"
}
# A command that catches SIGINT, finishes its step and exits 100, as apt does.
catches='trap "done=1" INT; touch '"$tmp"'/started; sleep 1; exit 100'

check "a command that ends by itself gives its own status" 100 "$(in_group "" sh -c "$catches")"
check "and the tool goes on" "went on after status 100" "$(cat "$tmp/went-on" 2>/dev/null)"
check "Ctrl-C while it runs gives 130, though it caught the signal" 130 "$(in_group 0.2 sh -c "$catches")"
check "the command ran to its end first" "went on after status 130" "$(cat "$tmp/went-on" 2>/dev/null)"
check "a command that succeeds gives 0" 0 "$(in_group "" true)"
check "one killed by a signal gives 128 and its number" 143 "$(in_group "" sh -c 'kill -TERM $$')"
check "a command that cannot be run gives 127" 127 "$(in_group "" "$tmp/no-such-command")"

[ "$failures" -eq 0 ]
