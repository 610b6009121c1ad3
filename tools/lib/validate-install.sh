# The checks of an installed tree that tests/package/install_test.sh (a
# scratch prefix) and tools/check-package (the unpacked Debian package) both
# make, each by the tool that knows the format: the desktop entry, the
# metainfo, the manual pages, the icons and the file modes. To be sourced
# (bash).
#
#   validate_install ROOT PROGRAMS VERSION REPORT
#
# ROOT is the prefix (ROOT/share/...), PROGRAMS the folder of the programs
# under it (bin, games), VERSION the project's. Each check is made as
# `REPORT WHAT COMMAND...`: the caller's function runs COMMAND and says what
# became of it (the install test counts the failures, check-package stops at
# the first). A COMMAND that fails prints what it found.
validate_install() {
  local root=$1 programs=$2 version=$3 report=$4
  local share=$1/share file page size
  for file in "$share"/applications/*.desktop; do
    "$report" "desktop-file-validate $(basename "$file")" desktop-file-validate "$file"
    "$report" "the desktop entry starts an installed program" \
      test -x "$root/$programs/$(desktop_value "$file" Exec | cut -d' ' -f1)"
    "$report" "the desktop entry's icon is installed" \
      test -f "$share/icons/hicolor/48x48/apps/$(desktop_value "$file" Icon).png"
  done
  for file in "$share"/metainfo/*.metainfo.xml; do
    "$report" "appstreamcli validate --no-net --pedantic $(basename "$file")" \
      appstreamcli validate --no-net --pedantic "$file"
    "$report" "the metainfo's release is the project's version" grep -q "<release version=\"$version\"" "$file"
    "$report" "the metainfo launches the installed desktop entry" \
      grep -q "<launchable type=\"desktop-id\">$(basename "$file" .metainfo.xml).desktop</launchable>" "$file"
  done
  for page in "$share"/man/man*/*.gz; do
    "$report" "$(basename "$page") has no groff warnings" no_groff_warnings "$page"
  done
  for size in 48 64 128 256; do
    "$report" "the ${size}x$size icon is $size pixels square" \
      square_png "$share/icons/hicolor/${size}x$size/apps/firedemo.png" "$size"
  done
  "$report" "every folder is 0755, every file 0644, the programs in $programs/ 0755" \
    standard_modes "$root" "$programs"
}

desktop_value() {  # FILE KEY: the key's value in a desktop entry
  sed -n "s/^$2=//p" "$1"
}

no_groff_warnings() {  # PAGE: as man formats it at 80 columns
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}

square_png() {  # PNG SIZE
  local found
  found=$(identify -format %wx%h "$1") || return 1
  [ "$found" = "$2x$2" ] || { echo "$1 is $found"; return 1; }
}

standard_modes() {  # ROOT PROGRAMS: every folder 0755, every file 0644 but the programs (0755); links aside
  local odd
  odd=$(cd "$1" && find . -mindepth 1 ! -type l -printf '%m %y %p\n' |
        awk -v programs="./$2/" '!(($2 == "d" && $1 == 755) || ($2 == "f" && $1 == 644) ||
                                   ($2 == "f" && $1 == 755 && index($3, programs) == 1))')
  [ -z "$odd" ] || { echo "$odd"; return 1; }
}
