#!/usr/bin/env bash
# The programs configured and built as on a machine with the `demo` set of
# tools/install-deps alone: a PATH without scdoc and ImageMagick, a
# pkg-config search path without FFmpeg's libraries and libssh. They build, the demo
# runs its frames, firedemo-capture writes a PNG and says in one line how to
# get video, and installing says what is missing.
# CMake looks in the system's folders of programs whatever PATH says: they
# are ignored, and PATH holds links to all they have but those tools.
#   demo_set_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
failures=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

rm -rf "$work"
mkdir -p "$work/bin" "$work/pkgconfig"
for dir in /usr/local/bin /usr/bin /bin /usr/local/sbin /usr/sbin /sbin; do  # as system_bin below
  for tool in "$dir"/*; do
    [ -e "$tool" ] || continue  # an empty folder
    name=${tool##*/}
    case $name in scdoc | convert | magick | identify | mogrify | *-im6 | *-im6.q16*) continue ;; esac
    [ -e "$work/bin/$name" ] || ln -s "$tool" "$work/bin/$name"
  done
done
IFS=: read -r -a pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    case ${pc##*/} in libav* | libsw* | libpostproc* | libssh.pc) continue ;; esac
    [ -e "$work/pkgconfig/${pc##*/}" ] || ln -s "$pc" "$work/pkgconfig/${pc##*/}"
  done
done
export PATH=$work/bin PKG_CONFIG_LIBDIR=$work/pkgconfig

build=$work/build
system_bin="/usr/local/bin;/usr/bin;/bin;/usr/local/sbin;/usr/sbin;/sbin"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE= -DFIREDEMO_TESTS=OFF -DFIREDEMO_WERROR=ON \
  "-DCMAKE_IGNORE_PATH=$system_bin" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: configuring with the demo set alone"; exit 1; }
check "configuring names the manual pages as not built for want of scdoc" \
  grep -q "The manual pages are not built: scdoc is missing" "$work/configure.log"
check "configuring names the video module as not built for want of FFmpeg" \
  grep -q "The video module is not built" "$work/configure.log"
check "configuring names firedemo-serve as not built for want of libssh" \
  grep -q "firedemo-serve is not built: libssh" "$work/configure.log"
cmake --build "$build" -j "${JOBS:-2}" --target firedemo firedemo-capture >"$work/build.log" 2>&1 ||
  { tail -20 "$work/build.log"; echo "FAIL: building firedemo and firedemo-capture with the demo set alone"; exit 1; }
echo "ok: firedemo and firedemo-capture build with the demo set alone"
check "no video module was built" test ! -e "$build/app/capture/firedemo-video.so"

# One frame for each byte of input before the space; what is after it stays
# unread, which shows the frames ran.
printf 'xxxx yz' >"$work/keys"
exec 3<"$work/keys"
status=0
(cd "$work" && FIREDEMO_DISPLAY=none FIREDEMO_FPS=0 "$build/app/firedemo" <&3 >"$work/demo.out" 2>&1) || status=$?
check "the demo ends with status 0 at the space" [ "$status" -eq 0 ]
check "the demo read five bytes, a frame each, and stopped at the space" [ "$(cat <&3)" = yz ]
exec 3<&-

(cd "$work" && "$build/app/capture/firedemo-capture" --frames 3 --png a.png) >"$work/png.log" 2>&1 || true
check "firedemo-capture writes a 320 x 200 PNG" \
  [ "$(od -An -tx1 -j12 -N12 "$work/a.png" 2>/dev/null | tr -d ' \n')" = "4948445200000140000000c8" ]
status=0
(cd "$work" && "$build/app/capture/firedemo-capture" --frames 3 --video a.mkv) >"$work/video.out" 2>"$work/video.err" || status=$?
check "firedemo-capture --video fails with status 1" [ "$status" -eq 1 ]
check "and says in one line how to get video" \
  sh -c "[ \$(wc -l <'$work/video.err') -eq 1 ] && grep -q 'run tools/install-deps video, then build again' '$work/video.err'"
cat "$work/video.err"
check "and leaves no file" test ! -e "$work/a.mkv"

status=0
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || status=$?
check "installing stops and names what is missing" \
  sh -c "[ $status -ne 0 ] && grep -q 'tools/install-deps' '$work/install.log'"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
rm -rf "$work"
