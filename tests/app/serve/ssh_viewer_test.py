#!/usr/bin/env python3
"""firedemo-serve with OpenSSH's client: `ssh -tt` in a pseudo-terminal sees
half blocks laid out for its size and again after a size change, and the
space bar gives its terminal back and ends it; keyboard-interactive with no
prompts lets a client in, and its COLORTERM=truecolor gives 24-bit colour; SIGTERM gives the terminal back with a goodbye; a command, a subsystem and a
forwarding are refused and nothing runs; the host key is made with mode
0600, and one that others can read is refused with one line.

  ssh_viewer_test.py FIREDEMO-SERVE"""

import os
import shutil
import stat
import subprocess
import sys

from serve_support import (GIVE_BACK, UPPER_HALF, Client, Server, check, e2e_env, failures, finish,
                           watch_resize_and_leave)

SSH_OPTIONS = ["-F", "/dev/null", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
               "-o", "BatchMode=yes", "-o", "LogLevel=ERROR"]


def ssh(server, *args, columns=80, rows=24, term="xterm-256color"):
    argv = ["ssh", *SSH_OPTIONS, "-p", str(server.ports["ssh"]), *args]
    return Client(argv, dict(server.env, TERM=term), columns, rows)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("ssh"):
        return e2e_env.missing_tool("ssh (openssh-client)")
    env = e2e_env.isolated_environment()
    key = os.path.join(env["XDG_STATE_HOME"], "firedemo", "ssh_host_ed25519_key")
    server = Server(argv[0], "--ssh", "0", "--fps", "20", env=env)
    check(server.ports.get("ssh"), "the server listens on a free port")
    check(os.path.exists(key) and stat.S_IMODE(os.stat(key).st_mode) == 0o600,
          "the host key is made under XDG_STATE_HOME with mode 0600")

    viewer = ssh(server, "-tt", "anyone@127.0.0.1", columns=90, rows=30)
    status = watch_resize_and_leave(viewer, server, "ssh", 90, 30)
    check(status == 0, "ssh ends with status 0 (status %s)" % status)
    viewer.close()

    # Nothing ever runs: a command, a subsystem, a forwarding.
    for what, args in (("a command", ["anyone@127.0.0.1", "id"]),
                       ("a subsystem", ["-s", "anyone@127.0.0.1", "sftp"]),
                       ("a forwarding", ["-W", "127.0.0.1:%d" % server.ports["ssh"], "anyone@127.0.0.1"])):
        run = subprocess.run(["ssh", *SSH_OPTIONS, "-p", str(server.ports["ssh"]), *args], env=server.env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        check(run.returncode != 0 and b"uid=" not in run.stdout and UPPER_HALF not in run.stdout,
              "%s is refused and nothing runs (status %d)" % (what, run.returncode))
    check(server.process.poll() is None, "the server lives on")

    # A client that insists on keyboard-interactive is let in with no
    # prompt; SIGTERM gives its terminal back with a goodbye line.
    # It sends COLORTERM=truecolor: 24-bit colour.
    insisting = ssh(server, "-tt", "-o", "PreferredAuthentications=keyboard-interactive", "-o", "BatchMode=no",
                    "-o", "SetEnv=COLORTERM=truecolor", "someone@127.0.0.1")
    check(insisting.wait_for(UPPER_HALF) is not None, "keyboard-interactive with no prompts lets the viewer in")
    check(insisting.wait_for(b"\x1b[48;2;") is not None and server.wait_for_log(r"ssh .* 24-bit colours"),
          "a COLORTERM=truecolor the client sends gives 24-bit colour")
    check(server.stop() == 0, "SIGTERM ends the server with status 0")
    at = insisting.wait_for(GIVE_BACK, 5)
    check(at is not None and insisting.wait_for(b"goodbye", 5, since=at) is not None,
          "the ssh viewer's terminal is given back, then a goodbye line")
    insisting.close()

    # A key others can read is refused with one line.
    os.chmod(key, 0o644)
    refused = subprocess.run([argv[0], "--ssh", "0"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=20)
    lines = refused.stderr.decode().strip().splitlines()
    check(refused.returncode == 1 and len(lines) == 1 and "can be read by others" in lines[0],
          "a host key others can read is refused with one line (status %d: %s)" % (refused.returncode, lines))
    if failures:
        print(server.log)
    return finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
