#!/usr/bin/env bash
# `cmake --install` of a build into a scratch prefix: the GNUInstallDirs
# layout, and every installed file checked by the tool that knows its format.
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/../../tools/lib/validate-install.sh"
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# Under a umask that leaves files group-writable, as a release tarball's
# are: the modes must come from the install rules all the same.
(umask 002 && cmake --install "$build" --prefix "$prefix" >/dev/null)

expected="bin/firedemo
bin/firedemo-capture
bin/firedemo-serve
lib/firedemo/firedemo-video.so
lib/systemd/system/firedemo-serve.service
libexec/xscreensaver/firedemo
share/applications/org.example.firedemo.desktop
share/doc/firedemo/changelog.gz
share/doc/firedemo/copyright
share/icons/hicolor/128x128/apps/firedemo.png
share/icons/hicolor/256x256/apps/firedemo.png
share/icons/hicolor/48x48/apps/firedemo.png
share/icons/hicolor/64x64/apps/firedemo.png
share/man/man1/firedemo-capture.1.gz
share/man/man1/firedemo-serve.1.gz
share/man/man6/firedemo.6.gz
share/metainfo/org.example.firedemo.metainfo.xml
share/xscreensaver/config/firedemo.xml"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
check "the installed files are the expected ones" [ "$installed" = "$expected" ]
[ "$installed" = "$expected" ] || diff <(echo "$expected") <(echo "$installed") || true

check "the programs are executable" test -x "$prefix/bin/firedemo" -a -x "$prefix/bin/firedemo-capture"
check "firedemo-capture --version names the project's version" \
  [ "$("$prefix/bin/firedemo-capture" --version)" = "firedemo-capture $version" ]

# The video encoders are a module loaded only for --video: the other
# outputs load none of FFmpeg's libraries; a video finds the module where it
# was installed.
loaded() {  # the shared objects a run of the installed program loads
  (cd "$scratch" && LD_DEBUG=files "$prefix/bin/firedemo-capture" "$@" 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u)
}
check "firedemo-capture loads no FFmpeg library for a PNG, a GIF and raw files" \
  bash -c "! grep -q libavcodec <<<'$(loaded --frames 2 --png a.png --gif a.gif --raw a.raw --every 1)'"
check "firedemo-capture --video loads the installed video module and FFmpeg's libraries" \
  bash -c "grep -q 'firedemo-video.so' <<<'$(loaded --frames 2 --video a.mkv)' &&
           grep -q libavcodec <<<'$(loaded --frames 2 --video b.mkv)' && test -s '$scratch/b.mkv'"

check "xscreensaver's folder of programs links to firedemo" \
  [ "$(readlink -f "$prefix/libexec/xscreensaver/firedemo")" = "$(readlink -f "$prefix/bin/firedemo")" ]
check "the link is relative, so the installed tree can move" \
  sh -c "readlink '$prefix/libexec/xscreensaver/firedemo' | grep -q '^\.\./'"

share=$prefix/share
check "xscreensaver's description of the program" python3 -c '
import sys, xml.etree.ElementTree as ET
saver = ET.parse(sys.argv[1]).getroot()
sys.exit(not (saver.tag == "screensaver" and saver.get("name") == "firedemo" and saver.get("_label")
              and saver.find("command") is not None and saver.findtext("_description", "").strip()))
' "$share/xscreensaver/config/firedemo.xml"

check "the changelog's entry is the project's version" \
  sh -c "zcat '$share/doc/firedemo/changelog.gz' | head -1 | grep -q -F '($version)'"

check "firedemo(6) covers the environment, keys, exit status, files and examples" sh -c \
  "MANWIDTH=80 man -l '$share/man/man6/firedemo.6.gz' 2>/dev/null | grep -c -E '^(ENVIRONMENT|KEYS|EXIT STATUS|FILES|EXAMPLES)$' | grep -qx 5"
for program in firedemo-capture firedemo-serve; do
  check "$program(1) describes every option of --help" bash -c "
    text=\$(MANWIDTH=80 man -l '$share/man/man1/$program.1.gz' 2>/dev/null)
    for option in \$('$prefix/bin/$program' --help | grep -o -E '^  --[a-z-]+'); do
      grep -q -E -- \"^ +\$option\" <<<\"\$text\" || { echo \"missing \$option\"; exit 1; }
    done"
done

# firedemo-serve's unit: systemd's own check (the program it starts and the
# manual page it names are the installed ones).
unit=$prefix/lib/systemd/system/firedemo-serve.service
check "systemd-analyze verify firedemo-serve.service" \
  sh -c "out=\$(MANPATH='$share/man' systemd-analyze verify '$unit' 2>&1); echo \"\$out\"; [ -z \"\$out\" ]"
check "the unit starts the installed firedemo-serve" grep -q "^ExecStart=$prefix/bin/firedemo-serve " "$unit"
check "the unit is hardened: a dynamic user, the one capability, the filters" bash -c "
  for setting in DynamicUser=yes StateDirectory=firedemo-serve ProtectSystem=strict NoNewPrivileges=yes \
                 'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX' SystemCallFilter=@system-service \
                 CapabilityBoundingSet=CAP_NET_BIND_SERVICE AmbientCapabilities=CAP_NET_BIND_SERVICE; do
    grep -qx -- \"\$setting\" '$unit' || { echo \"missing \$setting\"; exit 1; }
  done"

# The checks check-package makes of the package too: the desktop entry, the
# metainfo, the manual pages, the icons, the modes.
validate_install "$prefix" bin "$version" check

echo "$failures failed"
[ "$failures" -eq 0 ]
