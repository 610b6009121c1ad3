// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core, loading the page from tools/serve-web on 127.0.0.1.
//
//   node tests/app/web/browser_test.mjs SITE_FOLDER FIREDEMO_CAPTURE [SCREENSHOT.png]
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchChromium, nativeFrame, pageStatus, serve, waitForState } from "./browser.mjs";

const [site, capture, screenshot] = process.argv.slice(2);
assert.ok(site && capture, "usage: browser_test.mjs SITE_FOLDER FIREDEMO_CAPTURE [SCREENSHOT.png]");

let server, chromium;
before(async () => {
  server = await serve(site);
  chromium = await launchChromium();
});
after(async () => {
  await chromium?.close();
  server?.stop();
});

async function open(query = "", viewport = { width: 800, height: 600 }, setUp) {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  await page.setViewport(viewport);
  if (setUp) await setUp(page);
  await page.goto(server.url + query);
  return { page, problems };
}

// The bytes of a canvas, read back one canvas pixel per pixel.
async function canvasBytes(page, id) {
  const base64 = await page.evaluate((id) => {
    const canvas = document.getElementById(id);
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return { width: canvas.width, height: canvas.height, bytes: btoa(text) };
  }, id);
  return { ...base64, bytes: Buffer.from(base64.bytes, "base64") };
}

function pictureRect(page) {
  return page.evaluate(() => {
    const r = document.getElementById("picture").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

function assertCentred43(rect, viewport) {
  assert.ok(Math.abs(rect.width * 3 - rect.height * 4) <= 4, `picture ${rect.width} x ${rect.height} is not 4:3`);
  assert.ok(rect.width === viewport.width || rect.height === viewport.height, "picture does not fill the window");
  assert.ok(Math.abs(rect.x * 2 + rect.width - viewport.width) <= 1, "picture not centred across");
  assert.ok(Math.abs(rect.y * 2 + rect.height - viewport.height) <= 1, "picture not centred down");
}

test("the page loads, shows its first frame and runs at its pace, at 4:3 in the window", async () => {
  const { page, problems } = await open("", { width: 1000, height: 600 });
  assert.equal(await page.title(), "fire demo");
  await page.waitForFunction(() => Number(document.body.dataset.frames) >= 1, { timeout: 10000 });
  assertCentred43(await pictureRect(page), { width: 1000, height: 600 });
  const first = (await pageStatus(page)).frames;
  await new Promise((r) => setTimeout(r, 1000));
  const { state, frames } = await pageStatus(page);
  assert.equal(state, "running");
  // 10 frames a second by default: more than one frame in that second, far
  // fewer than the browser's animation frames.
  assert.ok(frames - first >= 2 && frames - first <= 20, `${frames - first} frames in a second`);
  assert.deepEqual(problems, []);
  await page.close();
});

test("a seeded page equals the native capture pixel for pixel and shows its colours at 4:3", async () => {
  const seconds = "12:00:00", frames = 40;
  const viewport = { width: 1000, height: 600 };
  const { page, problems } = await open(`?seconds=${seconds}&frames=${frames}`, viewport);
  await waitForState(page, "stopped");
  assert.equal((await pageStatus(page)).frames, frames);
  const native = nativeFrame(capture, seconds, frames);

  // The screen canvas: one canvas pixel per screen pixel.
  const screen = await canvasBytes(page, "screen");
  assert.equal(screen.width * screen.height, 64000);
  const differing = screen.bytes.findIndex((b, i) => b !== native.rgba[i]);
  assert.equal(differing, -1, `screen pixel ${Math.floor(differing / 4)} differs from the native frame`);

  // The picture as shown (800 x 600: each screen row three rows, with no
  // smoothing down; across, 2.5 pixels): where a screen pixel and its left
  // and right neighbours share a colour, the middle of its enlarged block
  // shows exactly that colour.
  const rect = await pictureRect(page);
  assertCentred43(rect, viewport);
  const shown = await canvasBytes(page, "picture");
  const at = (x, y) => native.indices[Math.min(199, Math.max(0, y)) * 320 + Math.min(319, Math.max(0, x))];
  let checked = 0;
  const wrong = [], seen = { fuel: 0, black: 0, grey: new Set(), hues: new Set(), flames: 0 };
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const index = at(x, y);
      if (at(x - 1, y) !== index || at(x + 1, y) !== index) continue;
      const px = Math.floor(((x + 0.5) * shown.width) / 320), py = Math.floor(((y + 0.5) * shown.height) / 200);
      const o = 4 * (py * shown.width + px);
      const [r, g, b] = native.colours[index];
      ++checked;
      if (Math.abs(shown.bytes[o] - r) > 2 || Math.abs(shown.bytes[o + 1] - g) > 2 || Math.abs(shown.bytes[o + 2] - b) > 2)
        wrong.push(`(${x}, ${y})`);
      else if (y === 199 && index === 40) ++seen.fuel;
      else if (r + g + b === 0) ++seen.black;
      else if (y < 25 && r === g && g === b) seen.grey.add(index);
      else if (y < 25) seen.hues.add(index);
      else if (r > 200 && b < 100) ++seen.flames;
    }
  }
  assert.deepEqual(wrong.slice(0, 10), [], `${wrong.length} of ${checked} pixels show another colour`);
  assert.ok(seen.fuel > 310, `the red fuel line: ${seen.fuel} pixels`);
  assert.ok(seen.black > 20000, "black elsewhere");
  assert.ok(seen.grey.size >= 8, "the bar's grey ramp");
  assert.ok(seen.hues.size >= 3, "the bar's rainbow letters");
  assert.ok(seen.flames > 0, "flames");
  assert.equal(native.colours[40].join(), "255,0,0");
  assert.deepEqual(problems, []);
  await page.close();
});

test("other keys, Ctrl-C and a resize do not end it; the space bar does; a key or a click starts it again", async () => {
  const { page, problems } = await open("?fps=50");
  await page.waitForFunction(() => Number(document.body.dataset.frames) >= 3, { timeout: 10000 });
  // What the browser was kept from doing, seen after the page's own handler.
  await page.evaluate(() => {
    window.seenKeys = [];
    addEventListener("keydown", (e) => window.seenKeys.push([e.code, e.defaultPrevented]));
  });
  for (const key of ["KeyA", "ArrowUp", "ArrowDown", "PageDown", "Tab", "Enter", "Escape", "F2"]) await page.keyboard.press(key);
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyC");
  await page.keyboard.up("Control");
  const resized = { width: 500, height: 700 };
  await page.setViewport(resized);
  const before = (await pageStatus(page)).frames;
  await page.waitForFunction((n) => Number(document.body.dataset.frames) >= n + 5, { timeout: 10000 }, before);
  assert.equal((await pageStatus(page)).state, "running");
  assertCentred43(await pictureRect(page), resized);
  assert.deepEqual(await page.evaluate(() => window.seenKeys), [
    ["KeyA", true], ["ArrowUp", true], ["ArrowDown", true], ["PageDown", true], ["Tab", true], ["Enter", true],
    ["Escape", false], ["F2", false], ["ControlLeft", false], ["KeyC", false],
  ]);
  assert.equal(await page.evaluate(() => scrollY), 0);

  await page.keyboard.press("Space");
  await waitForState(page, "ended");
  const ended = (await pageStatus(page)).frames;
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await pageStatus(page)).frames, ended, "frames ran after the end");
  assert.match(await page.$eval("#message", (m) => (m.hidden ? "" : m.textContent)), /ended.*key.*click/);
  const black = await canvasBytes(page, "picture");
  assert.ok(black.bytes.every((b, i) => i % 4 === 3 || b === 0), "the picture is not black after the end");

  // Every change of the frame count from here on, as the value it replaced.
  await page.evaluate(() => {
    window.replacedCounts = [];
    new MutationObserver((records) => records.forEach((r) => window.replacedCounts.push(r.oldValue))).observe(
      document.body, { attributeFilter: ["data-frames"], attributeOldValue: true });
  });
  await page.keyboard.press("KeyX");
  await waitForState(page, "running");
  await page.waitForFunction(() => Number(document.body.dataset.frames) >= 2, { timeout: 10000 });
  // The new run counts again from its first frame.
  assert.deepEqual((await page.evaluate(() => window.replacedCounts)).slice(0, 3), [String(ended), "0", "1"]);
  await page.keyboard.press("Space");
  await waitForState(page, "ended");
  await page.mouse.click(100, 100);
  await waitForState(page, "running");
  assert.deepEqual(problems, []);
  await page.close();
});

test("Alt+Enter and a double click toggle fullscreen", async () => {
  const { page } = await open("?fps=50");
  await waitForState(page, "running");
  const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
  await page.keyboard.down("Alt");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Alt");
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
  await page.mouse.click(50, 50, { clickCount: 2 });
  await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
  await page.mouse.click(50, 50, { clickCount: 2 });
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
  assert.ok(await fullscreen());
  assert.equal((await pageStatus(page)).state, "running");
  await page.close();
});

test("a refused setting, no WebAssembly and no scripts each get one line", async () => {
  // A value cut at a NUL is refused whole, not read up to it.
  for (const [query, line] of [["?fps=fast", /^fps=fast is not a frame rate/],
                               ["?fps=10%00junk", /^fps=10%00junk is not a frame rate/],
                               ["?frames=8%00", /^frames=8%00 is not a number of frames/]]) {
    const refused = await open(query);
    await waitForState(refused.page, "refused");
    assert.match(await refused.page.$eval("#message", (m) => m.textContent), line);
    await refused.page.close();
  }

  const noWasm = await open("", undefined, (page) => page.evaluateOnNewDocument(() => delete globalThis.WebAssembly));
  await waitForState(noWasm.page, "unsupported");
  assert.match(await noWasm.page.$eval("#message", (m) => m.textContent), /needs WebAssembly/);
  await noWasm.page.close();

  const noScripts = await open("", undefined, (page) => page.setJavaScriptEnabled(false));
  assert.match(await noScripts.page.$eval("body", (b) => b.innerText), /needs JavaScript/);
  await noScripts.page.close();
});

test("tools/serve-web answers a NUL in the path with 400, and goes on serving", async () => {
  for (const path of ["%00", "index.html%00", "a%00/b"]) {
    const reply = await fetch(server.url + path);
    assert.equal(reply.status, 400, path);
  }
  assert.equal((await fetch(server.url)).status, 200);
});

if (screenshot) {
  test("a screenshot of a seeded page", async () => {
    const { page } = await open("?seconds=12:00:00&frames=8", { width: 960, height: 600 });
    await waitForState(page, "stopped");
    await page.screenshot({ path: screenshot });
    await page.close();
  });
}
