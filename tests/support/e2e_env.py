"""What every end-to-end test gives the outside programs it starts (X
servers, compositors, terminals, tmux, a browser): a home, configuration,
cache and runtime folder of their own, so that nothing the user has
configured or used before (a terminal's remembered window size, a shader
cache) changes a result or is changed by a test; and the rule for a tool
that is missing."""

import atexit
import os
import shutil
import socket
import sys
import tempfile

SKIP = 77


def isolated_environment(base=None):
    """A copy of base (default: this process's environment) whose HOME,
    XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME and
    XDG_RUNTIME_DIR (mode 0700) are new empty folders, removed when this
    process ends."""
    top = tempfile.mkdtemp(prefix="firedemo-e2e-home-")
    atexit.register(shutil.rmtree, top, True)
    env = dict(os.environ if base is None else base)
    for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"), ("XDG_CACHE_HOME", "home/.cache"),
                         ("XDG_DATA_HOME", "home/.local/share"), ("XDG_STATE_HOME", "home/.local/state"),
                         ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(top, folder)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def missing_tool(tool):
    """What a test does when a tool the project installs is missing: skips
    (77) with the reason, except in the test command's own runs
    (FIREDEMO_REQUIRE_TOOLS=1), where it fails."""
    if os.environ.get("FIREDEMO_REQUIRE_TOOLS") == "1":
        print("FAIL: %s is not installed, and the test command needs it (tools/install-deps tests installs it)" % tool)
        return 1
    print("SKIP: %s is not installed (tools/install-deps tests installs it)" % tool)
    return SKIP


def _answers(number):
    """Whether an X server listens at display :number (its abstract or its
    file socket)."""
    for address in ("\0/tmp/.X11-unix/X%d" % number, "/tmp/.X11-unix/X%d" % number):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(2)
        try:
            s.connect(address)
            return True
        except OSError:
            pass
        finally:
            s.close()
    return False


def display_without_server(first=4097):
    """A DISPLAY value naming a local display that no X server answers."""
    for number in range(first, first + 200):
        if not _answers(number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    sys.exit("no free X display number from :%d" % first)
