// The page's WebAssembly module under Node against the native program: after
// N frames from a seed time, the screen and its palette equal what
// `firedemo-capture --seconds S --frames N --raw --palette` writes, byte for
// byte. Then the page's own entry points: keys typed by their browser names,
// and settings it refuses.
//
//   node tests/app/web/determinism.mjs SITE_FOLDER FIREDEMO_CAPTURE
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import test from "node:test";

const [site, capture] = process.argv.slice(2);
assert.ok(site && capture, "usage: determinism.mjs SITE_FOLDER FIREDEMO_CAPTURE");

const createFireDemo = createRequire(import.meta.url)(path.resolve(site, "firedemo.js"));
const m = await createFireDemo({ wasmBinary: fs.readFileSync(path.join(site, "firedemo.wasm")) });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "firedemo-web-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));

const PRESENTED = 1, ENDED = 2, STOPPED = 3;

function open(fps, seconds, frames) {
  const session = m.ccall("firedemo_open", "number", ["string", "string", "string"], [fps, seconds, frames]);
  return { session, problem: m.UTF8ToString(m._firedemo_problem(session)) };
}

function key(session, code, key, modifiers = 0) {
  return m.ccall("firedemo_key", "number", ["number", "string", "string", "number"], [session, code, key, modifiers]);
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : Math.min(a.length, b.length);
}

const cases = [
  ["12:00:00", 1],
  ["12:00:00", 8],
  ["0", 199],
  ["45296.37", 200],
  ["43200", 200],
  ["07:30:15.50", 57],
  ["23:59:59.99", 437],
  ["1", 300],
];

for (const [seconds, frames] of cases) {
  test(`seeded at ${seconds}, ${frames} frames`, () => {
    const raw = path.join(scratch, "screen.raw"), palette = path.join(scratch, "palette.bin");
    execFileSync(capture, ["--seconds", seconds, "--frames", String(frames), "--raw", raw, "--palette", palette]);

    const { session, problem } = open("0", seconds, String(frames));
    assert.equal(problem, "");
    m._firedemo_start(session);
    let step, steps = 0;
    do {
      step = m._firedemo_step(session);
      ++steps;
    } while (step === PRESENTED && steps <= frames);
    assert.equal(step, STOPPED);
    assert.equal(m._firedemo_frames(session), frames);

    const pixels = m._firedemo_pixels(session);
    const web = Buffer.from(m.HEAPU8.subarray(pixels, pixels + 64000));
    const native = fs.readFileSync(raw);
    const at = firstDifference(web, native);
    assert.equal(at, -1, `screens differ first at pixel ${at % 320}, ${Math.floor(at / 320)}`);

    // The palette, widened by the shared rule: 6-bit c becomes c << 2 | c >> 4.
    const six = fs.readFileSync(palette);
    const colours = m._firedemo_palette(session);
    const wide = Buffer.from(m.HEAPU8.subarray(colours, colours + 1024));
    const expected = Buffer.alloc(1024);
    for (let i = 0; i < 256; ++i) {
      for (let c = 0; c < 3; ++c) expected[4 * i + c] = (six[3 * i + c] << 2) | (six[3 * i + c] >> 4);
      expected[4 * i + 3] = 255;
    }
    assert.deepEqual(wide, expected);
    m._firedemo_close(session);
  });
}

test("keys by their browser names: Ctrl-C and others go on, the space bar ends the run", () => {
  const { session } = open("0", "12:00:00", null);
  m._firedemo_start(session);
  for (let i = 0; i < 3; ++i) assert.equal(m._firedemo_step(session), PRESENTED);
  assert.equal(key(session, "KeyC", "c", 2), 0);         // read, the browser keeps Ctrl-C
  assert.equal(key(session, "ArrowUp", "ArrowUp"), 1);   // read, kept from scrolling
  assert.equal(key(session, "Enter", "Enter", 4), 3);    // Alt+Enter: fullscreen, not read
  for (let i = 0; i < 5; ++i) assert.equal(m._firedemo_step(session), PRESENTED);
  assert.equal(key(session, "Space", " "), 1);
  assert.equal(m._firedemo_step(session), ENDED);
  assert.equal(m._firedemo_frames(session), 9);
  assert.equal(m._firedemo_step(session), ENDED);
  m._firedemo_start(session);  // a new run
  assert.equal(m._firedemo_frames(session), 0);
  assert.equal(m._firedemo_step(session), PRESENTED);
  m._firedemo_close(session);
});

test("settings the page refuses name themselves; without them the run waits for its pace", () => {
  for (const [fps, seconds, frames, named] of [["fast", null, null, "fps=fast"], [null, "25:00:00", null, "seconds=25:00:00"],
                                               [null, null, "0", "frames=0"]]) {
    const { session, problem } = open(fps, seconds, frames);
    assert.ok(problem.startsWith(named), problem);
    m._firedemo_start(session);
    assert.equal(m._firedemo_step(session), -1);
    m._firedemo_close(session);
  }
  const { session, problem } = open(null, null, null);  // 10 frames a second, seeded by the clock
  assert.equal(problem, "");
  m._firedemo_start(session);
  assert.equal(m._firedemo_step(session), PRESENTED);
  assert.equal(m._firedemo_step(session), 0);  // the next one is 100 ms away
  m._firedemo_close(session);
});
