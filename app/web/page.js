// The page around the WebAssembly module: it steps the demo once an animation
// frame, paints each presented frame through its palette, passes the keys on
// and lays the picture out in the window. Appended to the module's script.
(function () {
  "use strict";
  if (typeof document === "undefined") return;  // loaded by Node, as the tests do

  const WAITING = 0, PRESENTED = 1, ENDED = 2, STOPPED = 3;
  const message = document.getElementById("message");
  const picture = document.getElementById("picture");
  const screen = document.getElementById("screen");
  const status = document.body.dataset;  // state and frames, for whoever looks

  function say(text, state) {
    message.textContent = text;
    message.hidden = false;
    status.state = state;
  }

  if (typeof WebAssembly !== "object") {
    say("The fire demo needs WebAssembly, which this browser lacks or has turned off.", "unsupported");
    return;
  }

  let report = "";
  function stopped(error) {
    say(report || "The fire demo stopped: " + error, "error");
    if (!report) console.error(error);
  }

  status.state = "loading";
  createFireDemo({
    onRunTimeError(text, why) {
      report = why ? text + "\n" + why : text;
      console.error(report);
    },
  }).then(run, stopped);

  function run(m) {
    const params = new URLSearchParams(location.search);
    // The module reads C strings, which end at a NUL: a value holding one
    // (%00) would be read cut short there and taken. It goes over as the
    // address spelled it, %00, which no value allows, and is refused whole.
    const value = (name) => params.get(name)?.replaceAll("\0", "%00") ?? null;
    const session = m.ccall("firedemo_open", "number", ["string", "string", "string"],
                            [value("fps"), value("seconds"), value("frames")]);
    const problem = m.UTF8ToString(m._firedemo_problem(session));
    if (problem) {
      console.error(problem);
      say(problem, "refused");
      return;
    }

    const screenWidth = m._firedemo_screen_width();
    const screenHeight = m._firedemo_screen_height();
    screen.width = screenWidth;
    screen.height = screenHeight;
    const screenContext = screen.getContext("2d");
    const image = screenContext.createImageData(screenWidth, screenHeight);
    const rgba = new Uint32Array(image.data.buffer);
    const prescaled = document.createElement("canvas");
    const prescaledContext = prescaled.getContext("2d");
    const view = picture.getContext("2d");
    let running = false;
    let firstFrame = true;

    // The picture: crisp whole-factor enlargement, then smooth to its size;
    // black once the run has ended or stopped on an error.
    function paint() {
      if (status.state === "ended" || status.state === "error") {
        view.fillStyle = "#000";
        view.fillRect(0, 0, picture.width, picture.height);
        return;
      }
      prescaledContext.imageSmoothingEnabled = false;
      prescaledContext.drawImage(screen, 0, 0, prescaled.width, prescaled.height);
      view.imageSmoothingEnabled = true;
      view.drawImage(prescaled, 0, 0, picture.width, picture.height);
    }

    function layOut() {
      const ratio = window.devicePixelRatio || 1;
      const at = m._firedemo_layout(session, Math.round(innerWidth * ratio), Math.round(innerHeight * ratio)) >> 2;
      const [x, y, width, height, across, down] = m.HEAP32.subarray(at, at + 6);
      picture.width = width;
      picture.height = height;
      Object.assign(picture.style, {
        left: x / ratio + "px", top: y / ratio + "px", width: width / ratio + "px", height: height / ratio + "px",
      });
      prescaled.width = screenWidth * across;
      prescaled.height = screenHeight * down;
      paint();
    }

    function present() {
      const pixels = m._firedemo_pixels(session);
      const palette = m._firedemo_palette(session) >> 2;
      const colours = m.HEAPU32.subarray(palette, palette + 256);
      const indices = m.HEAPU8.subarray(pixels, pixels + 64000);
      for (let i = 0; i < 64000; ++i) rgba[i] = colours[indices[i]];
      screenContext.putImageData(image, 0, 0);
      paint();
      status.frames = m._firedemo_frames(session);
      if (firstFrame) {
        firstFrame = false;
        performance.mark("firedemo-first-frame");
      }
    }

    function frame() {
      if (!running) return;
      let step;
      try {
        step = m._firedemo_step(session);
      } catch (error) {
        running = false;
        stopped(error);  // the report alone, on black
        paint();
        return;
      }
      if (step === PRESENTED || step === STOPPED) present();
      if (step === ENDED) {
        running = false;
        say("The demo has ended. Press a key or click to start it again.", "ended");
        paint();
      } else if (step === STOPPED) {
        running = false;
        status.state = "stopped";
      } else {
        // A long pause (the default 10 frames a second) sleeps on a timer
        // until just before the frame is due, not on every animation frame.
        // The timer only asks for an animation frame, so a hidden page,
        // which gets none, runs nothing.
        const wait = m._firedemo_wait(session);
        if (wait > 25) setTimeout(() => requestAnimationFrame(frame), wait - 10);
        else requestAnimationFrame(frame);
      }
    }

    function start() {
      m._firedemo_start(session);
      message.hidden = true;
      status.state = "running";
      status.frames = 0;
      running = true;
      requestAnimationFrame(frame);
    }

    function toggleFullscreen() {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
    }

    const modifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "OS"]);
    addEventListener("keydown", (e) => {
      if (status.state === "ended") {
        // A new run on a key of its own, not on a shortcut or a held key.
        if (e.repeat || e.ctrlKey || e.altKey || e.metaKey || modifierKeys.has(e.key)) return;
        e.preventDefault();
        start();
        return;
      }
      if (status.state !== "running" && status.state !== "stopped") return;
      const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
                        (e.getModifierState && e.getModifierState("CapsLock") ? 16 : 0);
      const action = m.ccall("firedemo_key", "number", ["number", "string", "string", "number"],
                             [session, e.code || "", e.key || "", modifiers]);
      if (action & 1) e.preventDefault();
      if (action & 2) toggleFullscreen();
    });
    addEventListener("click", () => {
      if (status.state === "ended") start();
    });
    addEventListener("dblclick", toggleFullscreen);
    addEventListener("resize", layOut);

    layOut();
    start();
  }
})();
