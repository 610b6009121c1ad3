# Sourced by tools/run-tests (which defines `run`): a test preset's tests,
# with a second chance for the end-to-end tier alone.
#
#   tests_retrying_e2e NOTES PRESET [CTEST ARGUMENTS...]
#
# Runs the preset's tests (its build in build/PRESET). The end-to-end tests
# drive real X servers, compositors, terminals and a browser on a loaded
# machine: one that fails is run once more, and if it passes then, its name
# and the last lines of its first run are written to NOTES, for the end of
# the test command. A test of another tier that fails, or an end-to-end test
# that fails twice, fails the run at once.

tests_retrying_e2e() {
  local notes=$1 preset=$2
  shift 2
  local temp=build/$preset/Testing/Temporary name failed=() e2e others=()
  run rm -f "$temp/LastTestsFailed.log"  # an earlier run's
  run ctest --preset "$preset" "$@" && return 0
  # No list of failures: ctest itself failed (no tests, a bad preset).
  [ -s "$temp/LastTestsFailed.log" ] || return 1
  mapfile -t failed < <(sed 's/^[0-9]*://' "$temp/LastTestsFailed.log")
  # The first run's output, before the listing below writes another (kept
  # outside the build, which may belong to the user run-tests runs as).
  local first
  first=$(mktemp)
  cp "$temp/LastTest.log" "$first"
  e2e=$(run ctest --preset "$preset" -N -L '^e2e$' | sed -n 's/^ *Test *#[0-9]*: //p')
  for name in "${failed[@]}"; do
    grep -qxF -- "$name" <<<"$e2e" || others+=("$name")
  done
  if [ ${#others[@]} -gt 0 ]; then
    echo "failed, and not end-to-end, so not run again: ${others[*]}"
    rm -f "$first"
    return 1
  fi
  echo "running once more the end-to-end tests that failed: ${failed[*]}"
  run ctest --preset "$preset" --rerun-failed "$@" || { rm -f "$first"; return 1; }
  for name in "${failed[@]}"; do
    echo "$name ($preset build): failed, then passed when run again; the end of its first run:"
    awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); inside = $0 == name; output = 0; next }
      inside && /^Output:$/ { output = 1; getline; next }
      inside && /^<end of output>$/ { inside = output = 0 }
      output { print }
    ' "$first" | tail -n 15 | sed 's/^/    /'
  done >>"$notes"
  rm -f "$first"
}
