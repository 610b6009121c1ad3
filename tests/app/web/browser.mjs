// What the browser test and the measurements share: the page served by
// tools/serve-web on 127.0.0.1, the system's Chromium driven by
// puppeteer-core, and the native capture of a frame.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

// FIREDEMO_CHROMIUM, else chromium (or chromium-browser) on PATH.
export function chromiumPath() {
  if (process.env.FIREDEMO_CHROMIUM) return process.env.FIREDEMO_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error("no chromium on PATH; install Debian's chromium or set FIREDEMO_CHROMIUM");
}

// Headless, with a fresh profile, a home and XDG folders of its own inside
// it, and none of the browser's own network use. The sandbox stays on where
// Chromium can make one: root cannot start Chromium with it, nor can a user
// where unprivileged user namespaces are not allowed (containers, chroots);
// there it is turned off, as the browser loads nothing but the page served
// from this checkout.
function sandboxPossible() {
  if (process.getuid?.() === 0) return false;
  try {
    execFileSync("unshare", ["--user", "true"], { stdio: "ignore", timeout: 5000 });
    return true;
  } catch {
    return false;
  }
}

export async function launchChromium(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "firedemo-chromium-"));
  const home = path.join(profile, "home");
  const folders = { HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"), XDG_CACHE_HOME: path.join(home, ".cache"),
                    XDG_DATA_HOME: path.join(home, ".local/share"), XDG_RUNTIME_DIR: path.join(profile, "runtime") };
  for (const dir of Object.values(folders)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  // Shared memory in the profile's folder rather than /dev/shm, which
  // containers often make small or closed to users.
  const args = ["--disable-gpu", "--disable-dev-shm-usage", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync", ...extraArgs];
  if (!sandboxPossible()) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, userDataDir: path.join(profile, "data"), args,
    protocolTimeout: 60000, env: { ...process.env, ...folders },
  });
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// tools/serve-web on any free port, until stop().
export async function serve(site) {
  const server = spawn("python3", [path.join(root, "tools/serve-web"), "--port", "0", "--dir", site, "--quiet"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: server.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once("line", resolve);
    server.once("exit", (code) => reject(new Error(`serve-web ended (${code}) before serving`)));
  });
  return { url, stop: () => server.kill() };
}

// The native screen after `frames` frames from `seconds`: its palette
// indices and the same pixels as RGBA through the widened palette.
export function nativeFrame(capture, seconds, frames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "firedemo-capture-"));
  try {
    const raw = path.join(dir, "screen.raw"), palette = path.join(dir, "palette.bin");
    execFileSync(capture, ["--seconds", seconds, "--frames", String(frames), "--raw", raw, "--palette", palette]);
    const indices = fs.readFileSync(raw), six = fs.readFileSync(palette);
    const colours = Array.from({ length: 256 }, (_, i) =>
      [0, 1, 2].map((c) => (six[3 * i + c] << 2) | (six[3 * i + c] >> 4)));
    const rgba = new Uint8Array(64000 * 4);
    for (let i = 0; i < 64000; ++i) rgba.set([...colours[indices[i]], 255], 4 * i);
    return { indices, colours, rgba };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The page's state and frame count, as it keeps them on its body.
export function pageStatus(page) {
  return page.evaluate(() => ({ state: document.body.dataset.state, frames: Number(document.body.dataset.frames || 0) }));
}

export function waitForState(page, state, timeout = 10000) {
  return page.waitForFunction((s) => document.body.dataset.state === s, { timeout }, state);
}
