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

# as_root_for_apt "PACKAGES": sets apt_root to the prefix that runs apt as
# root (nothing as root, sudo otherwise); with neither, names the packages
# and how to install them, and ends the tool with status 1.
as_root_for_apt() {
  if [ "$(id -u)" -eq 0 ]; then
    apt_root=()
  elif command -v sudo >/dev/null; then
    echo "install-deps: installing packages needs root; asking sudo" >&2
    apt_root=(sudo)
  else
    echo "install-deps: these packages are missing and installing them needs root, but this is not root and sudo is not installed:" >&2
    echo "  $1" >&2
    echo "install-deps: as root, run: apt-get update && apt-get install --no-install-recommends $1" >&2
    exit 1
  fi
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
