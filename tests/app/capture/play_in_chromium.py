#!/usr/bin/env python3
"""Plays a video file in headless Chromium and prints what the <video>
element reports once 1.5 s of it have played:

    played WIDTHxHEIGHT DURATION s

or "error ..." / "timeout ..." on one line. Usage: play_in_chromium.py FILE.
Chromium is driven over its DevTools pipe (file descriptors 3 and 4), so no
port is opened and nothing else is needed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


def sandbox_possible():
    """Chromium's sandbox needs a user other than root and unprivileged user
    namespaces (refused in containers and chroots); without them it is turned
    off, as the browser loads nothing but the local video."""
    if os.geteuid() == 0:
        return False
    try:
        return subprocess.run(["unshare", "--user", "true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def main():
    video = os.path.abspath(sys.argv[1])
    profile = tempfile.mkdtemp(prefix="firedemo-chromium.")
    try:
        print(play(video, profile))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def play(video, profile):
    page = os.path.join(profile, "play.html")
    with open(page, "w") as f:
        f.write('<!doctype html><video id="v" muted playsinline></video>')
    commands_read, commands_write = os.pipe()
    replies_read, replies_write = os.pipe()

    def pipes_as_3_and_4():
        commands_copy, replies_copy = os.dup(commands_read), os.dup(replies_write)
        os.dup2(commands_copy, 3)
        os.dup2(replies_copy, 4)

    # A home and XDG folders of its own, inside the profile.
    env = dict(os.environ)
    for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"), ("XDG_CACHE_HOME", "home/.cache"),
                         ("XDG_DATA_HOME", "home/.local/share"), ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(profile, folder)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    browser = subprocess.Popen(
        ["chromium", "--headless=new", "--disable-gpu", "--disable-dev-shm-usage"]
        + ([] if sandbox_possible() else ["--no-sandbox"]) + [
         "--user-data-dir=" + profile + "/data",
         "--remote-debugging-pipe", "--autoplay-policy=no-user-gesture-required",
         "--allow-file-access-from-files", "about:blank"],
        pass_fds=(3, 4), preexec_fn=pipes_as_3_and_4, env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(commands_read)
    os.close(replies_write)
    commands = os.fdopen(commands_write, "wb")
    replies = os.fdopen(replies_read, "rb")
    pending = b""
    sent = 0

    def call(method, params=None, session=None):
        nonlocal pending, sent
        sent += 1
        message = {"id": sent, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        commands.write(json.dumps(message).encode() + b"\0")
        commands.flush()
        while True:
            while b"\0" not in pending:
                chunk = replies.read1(65536)
                if not chunk:
                    raise SystemExit("chromium closed its pipe")
                pending += chunk
            reply, pending = pending.split(b"\0", 1)
            reply = json.loads(reply)
            if reply.get("id") == sent:
                if "error" in reply:
                    raise SystemExit(f"chromium: {method}: {reply['error']}")
                return reply["result"]

    try:
        target = call("Target.createTarget", {"url": "file://" + page})["targetId"]
        session = call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        loaded = "complete file://" + page
        for _ in range(200):  # until the page has replaced the blank one
            state = call("Runtime.evaluate", {"expression": "document.readyState + ' ' + location.href",
                                              "returnByValue": True}, session)
            if state.get("result", {}).get("value") == loaded:
                break
            time.sleep(0.05)
        script = """new Promise(done => {
          const v = document.getElementById('v');
          v.onerror = () => done('error ' + v.error.code + ' ' + v.error.message);
          const frame = () => v.currentTime >= 1.5
              ? done(`played ${v.videoWidth}x${v.videoHeight} ${v.duration} s`)
              : v.requestVideoFrameCallback(frame);
          v.requestVideoFrameCallback(frame);
          setTimeout(() => done('timeout at ' + v.currentTime + ' s'), 20000);
          v.src = %s;
          v.play().catch(e => done('not played: ' + e));
        })""" % json.dumps("file://" + video)
        result = call("Runtime.evaluate", {"expression": script, "awaitPromise": True, "returnByValue": True},
                      session)
        return result["result"].get("value", json.dumps(result))
    finally:
        try:
            call("Browser.close")
        except (SystemExit, OSError):
            pass
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()


if __name__ == "__main__":
    main()
