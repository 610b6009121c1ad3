# Sourced by the tools: root for apt alone, and everything else as the user
# who started the tool, also when it was started through sudo.

# user_prefix: the command prefix that runs a program as the user who
# called sudo (empty when the tool was not started through sudo, or by root
# itself), with that user's groups and home.
user_prefix=()
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "${SUDO_UID}" != 0 ]; then
  user_prefix=(setpriv "--reuid=$SUDO_UID" "--regid=${SUDO_GID:-$SUDO_UID}" --init-groups
               env "HOME=$(getent passwd "$SUDO_UID" | cut -d: -f6)" "USER=${SUDO_USER:-}" "LOGNAME=${SUDO_USER:-}")
fi

# as_invoking_user COMMAND...: COMMAND as that user.
as_invoking_user() { "${user_prefix[@]}" "$@"; }

# interruptible COMMAND...: COMMAND in the foreground, where Ctrl-C reaches
# it; its status, or 130 when Ctrl-C came while it ran. apt, dpkg and sudo
# end their step first and then exit with a status of their own, and bash
# does not act on a Ctrl-C its child has dealt with: perl (Debian's
# essential perl-base) waits for the command and notes it.
interruptible() {
  perl -e '
    my $interrupted = 0;
    $SIG{INT} = sub { $interrupted = 1 };
    my $pid = fork // die "fork: $!";
    if ($pid == 0) { $SIG{INT} = "DEFAULT"; exec @ARGV or exit 127 }
    while (waitpid($pid, 0) == -1) { die "waitpid: $!" unless $!{EINTR} }
    exit 130 if $interrupted;
    exit(($? & 127) ? 128 + ($? & 127) : $? >> 8);
  ' -- "$@"
}

# as_root_for_apt "PACKAGES": sets apt_root to the prefix that runs apt as
# root (nothing as root, sudo otherwise); where neither gives root (no sudo,
# or sudo refuses this user), names the packages, the command to run as
# root, and what to run again afterwards (INSTALL_DEPS_AGAIN, else
# tools/install-deps), and ends the tool with status 1.
as_root_for_apt() {
  local why
  if [ "$(id -u)" -eq 0 ]; then
    apt_root=()
    return
  elif ! command -v sudo >/dev/null; then
    why="this is not root and sudo is not installed"
  else
    echo "install-deps: installing packages needs root; asking sudo" >&2
    local status=0
    interruptible sudo -v </dev/null || status=$?
    [ "$status" -ne 130 ] || exit 130
    if [ "$status" -eq 0 ]; then
      apt_root=(sudo)
      return
    fi
    why="sudo does not give $(id -un) root here"
  fi
  echo "install-deps: these packages are missing and installing them needs root, but $why:" >&2
  echo "  $1" >&2
  echo "install-deps: as root, run: apt-get update && apt-get install --no-install-recommends $1" >&2
  echo "install-deps: then run ${INSTALL_DEPS_AGAIN:-tools/install-deps} again" >&2
  exit 1
}

# writable_or_explain DIR: stops with the reason when DIR exists but this
# user cannot write to it (left by a run as root, say).
writable_or_explain() {
  local dir=$1
  if [ -e "$dir" ] && ! as_invoking_user test -w "$dir"; then
    echo "$dir belongs to $(stat -c %U "$dir") and cannot be written by $(as_invoking_user id -un): remove it (sudo rm -rf $dir) and run again" >&2
    exit 1
  fi
}
