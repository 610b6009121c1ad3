# Sourced by tools/check-package and tools/check-fresh (bash, as root): a
# clean Debian 12 made once by debootstrap's minbase and cached under
# build/, given to each run as a fresh root over the cache. The caller
# defines say and fail, and sets top (the checkout).

# clean_root_archives [URL]: sets archives ("URI SUITE" lines, for the
# clean system's apt sources) and mirror (bookworm's URI): URL, else the
# archives this machine's apt sources name for bookworm. Fails when there is
# none.
clean_root_archives() {
  if [ -n "${1:-}" ]; then
    archives="${1%/} bookworm"
  else
    archives=$(python3 - /etc/apt/sources.list /etc/apt/sources.list.d/* <<'EOF'
import re, sys
wanted = ("bookworm", "bookworm-updates", "bookworm-security")
found = {}
for path in sys.argv[1:]:
    try:
        text = open(path).read()
    except OSError:
        continue
    if path.endswith(".sources"):
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if "deb" in fields.get("types", []):
                for suite in fields.get("suites", []):
                    for uri in fields.get("uris", [])[:1]:
                        found.setdefault(suite, uri)
    elif path.endswith(".list"):
        for line in text.splitlines():
            words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
            if len(words) >= 3 and words[0] == "deb":
                found.setdefault(words[2], words[1])
for suite in wanted:
    if suite in found:
        print(found[suite].rstrip("/"), suite)
EOF
)
  fi
  mirror=$(awk '$2 == "bookworm" { print $1 }' <<<"$archives")
  [ -n "$mirror" ] || fail "this machine's apt sources name no archive for bookworm; give one with --mirror URL"
}

# clean_root_unreachable: prints why the archive cannot be reached, nothing
# when it can.
clean_root_unreachable() {
  python3 - "$mirror/dists/bookworm/Release" <<'EOF'
import sys, urllib.request
try:
    urllib.request.urlopen(sys.argv[1], timeout=20).read(1)
except Exception as e:
    print(getattr(e, "reason", e))
EOF
}

# clean_root_make ROOT WORK: ROOT made a fresh clean system: an overlay over
# the cached one whose changes go to WORK/upper (a copy where overlays cannot
# be mounted), with /proc, the host's resolver and apt sources naming the
# archives. The cache is made first if it is missing or from another
# archive; runs that start together make it once.
clean_root_make() {
  local root=$1 work=$2 cache=$top/build/debootstrap/bookworm-minbase
  mkdir -p "$(dirname "$cache")" "$work"
  (
    flock 9
    if [ ! -f "$cache/.complete" ] || [ "$(cat "$cache/.complete")" != "$mirror" ]; then
      say "debootstrap bookworm from $mirror into $cache"
      rm -rf "$cache" "$cache.partial"
      debootstrap --variant=minbase bookworm "$cache.partial" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        fail "debootstrap failed; the end of $work/debootstrap.log: $(tail -3 "$work/debootstrap.log")"
      rm -f "$cache.partial"/var/cache/apt/archives/*.deb
      echo "$mirror" >"$cache.partial/.complete"
      mv "$cache.partial" "$cache"
    fi
  ) 9>"$cache.lock" || exit 1
  rm -rf "$root" "$work/upper" "$work/overlay-work"
  mkdir -p "$root" "$work/upper" "$work/overlay-work"
  if ! mount -t overlay overlay -o "lowerdir=$cache,upperdir=$work/upper,workdir=$work/overlay-work" "$root" 2>/dev/null; then
    rmdir "$root"
    cp -a "$cache" "$root"
  fi
  mount -t proc proc "$root/proc"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  awk '{ print "deb " $1 " " $2 " main" }' <<<"$archives" >"$root/etc/apt/sources.list"
}

# clean_root_release WORK: every mount under WORK unmounted, deepest first,
# and the overlay's layers removed.
clean_root_release() {
  local work=$1 m
  for m in $(findmnt -rn -o TARGET | grep -F "$work/" | sort -r); do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  rm -rf "$work/upper" "$work/overlay-work"
}
