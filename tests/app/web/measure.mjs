// The web page's figures: transfer size, navigation to the first frame,
// frame compute in the browser against native on the same 1000 frames, and
// the browser's processor time at the default pace. Prints a Markdown table.
//
//   node tests/app/web/measure.mjs SITE_FOLDER NATIVE_BENCH [SCREENSHOT.png]
// (tools/measure-web builds both and runs this.)
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import zlib from "node:zlib";
import { launchChromium, serve, waitForState } from "./browser.mjs";

const [site, nativeBench, screenshot] = process.argv.slice(2);
assert.ok(site && nativeBench, "usage: measure.mjs SITE_FOLDER NATIVE_BENCH [SCREENSHOT.png]");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rows = [];
const row = (figure, value) => {
  rows.push([figure, value]);
  console.error(`${figure}: ${value}`);
};

// Transfer size: what a server compressing with gzip sends.
let total = 0;
for (const file of ["index.html", "firedemo.js", "firedemo.wasm"]) {
  const bytes = fs.readFileSync(path.join(site, file));
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  row(`${file}, raw / gzip`, `${bytes.length.toLocaleString("en")} / ${gzipped.toLocaleString("en")} bytes`);
}
row("page transfer (gzip)", `${total.toLocaleString("en")} bytes (${(total / 1024).toFixed(1)} KiB)`);

const server = await serve(site);
const chromium = await launchChromium();
const version = await chromium.browser.version();
try {
  // Navigation start to the first frame painted, each load in a fresh
  // context (empty cache) over the loopback server.
  const firstFrames = [];
  for (let i = 0; i < 10; ++i) {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => performance.getEntriesByName("firedemo-first-frame").length > 0, { timeout: 10000 });
    firstFrames.push(await page.evaluate(() => performance.getEntriesByName("firedemo-first-frame")[0].startTime));
    await context.close();
  }
  row("navigation to first frame, median of 10", `${median(firstFrames).toFixed(1)} ms (${Math.min(...firstFrames).toFixed(1)} to ${Math.max(...firstFrames).toFixed(1)})`);

  // Frame compute: a second instance of the module in a stopped page, set up
  // and stepped 1000 times unpaced from noon; the median of 7 runs.
  const page = await chromium.browser.newPage();
  await page.goto(server.url + "?frames=1");
  await waitForState(page, "stopped");
  const browserRuns = await page.evaluate(async () => {
    const m = await createFireDemo();
    const session = m.ccall("firedemo_open", "number", ["string", "string", "string"], ["0", "43200", null]);
    const runs = [];
    for (let r = 0; r < 7; ++r) {
      const start = performance.now();
      m._firedemo_start(session);
      for (let i = 0; i < 1000; ++i) if (m._firedemo_step(session) !== 1) throw new Error("no frame");
      runs.push(performance.now() - start);
    }
    return runs;
  });
  await page.close();
  const browserMs = median(browserRuns);

  // The same in WebAssembly under Node, for comparison.
  const createFireDemo = createRequire(import.meta.url)(path.resolve(site, "firedemo.js"));
  const m = await createFireDemo({ wasmBinary: fs.readFileSync(path.join(site, "firedemo.wasm")) });
  const session = m.ccall("firedemo_open", "number", ["string", "string", "string"], ["0", "43200", null]);
  const nodeRuns = [];
  for (let r = 0; r < 7; ++r) {
    const start = performance.now();
    m._firedemo_start(session);
    for (let i = 0; i < 1000; ++i) m._firedemo_step(session);
    nodeRuns.push(performance.now() - start);
  }
  const nodeMs = median(nodeRuns);

  const bench = JSON.parse(execFileSync(nativeBench, ["--benchmark_filter=BM_FirstThousandFramesFromNoon$",
    "--benchmark_repetitions=7", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]));
  const nativeMs = bench.benchmarks.find((b) => b.aggregate_name === "median").real_time;
  row("1000 frames from noon, native (Google Benchmark, median of 7)", `${nativeMs.toFixed(1)} ms`);
  row("the same in Chromium's WebAssembly (median of 7)", `${browserMs.toFixed(1)} ms: ${(browserMs / nativeMs).toFixed(2)} × native`);
  row("the same in Node's WebAssembly (median of 7)", `${nodeMs.toFixed(1)} ms: ${(nodeMs / nativeMs).toFixed(2)} × native`);

  // The browser's processor time (all its processes), 20 s with the page at
  // its default pace against 20 s with a blank page, and 20 s unpaced.
  const ticks = Number(execFileSync("getconf", ["CLK_TCK"]).toString());
  const cpuSeconds = () => {
    const stats = fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d)).flatMap((pid) => {
      try {
        const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
        const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
        return [{ pid: Number(pid), ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) }];
      } catch {
        return [];
      }
    });
    const tree = new Set([chromium.browser.process().pid]);
    for (let grew = true; grew;) {
      grew = false;
      for (const s of stats) if (!tree.has(s.pid) && tree.has(s.ppid)) tree.add(s.pid), (grew = true);
    }
    return stats.filter((s) => tree.has(s.pid)).reduce((sum, s) => sum + s.cpu, 0) / ticks;
  };
  const share = async (url) => {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 960, height: 720 });
    await page.goto(url);
    await new Promise((r) => setTimeout(r, 3000));
    const before = cpuSeconds(), start = performance.now();
    await new Promise((r) => setTimeout(r, 20000));
    const used = cpuSeconds() - before, seconds = (performance.now() - start) / 1000;
    await page.close();
    return (100 * used) / seconds;
  };
  const blank = await share("about:blank");
  const paced = await share(server.url);
  const unpaced = await share(server.url + "?fps=0");
  row("browser processor time, page at 10 frames/s in 960 × 720 (blank page)", `${paced.toFixed(1)} % of a core (${blank.toFixed(1)} %)`);
  row("the same with ?fps=0, a frame every animation frame", `${unpaced.toFixed(1)} % of a core`);

  if (screenshot) {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 960, height: 600 });
    await page.goto(server.url + "?seconds=12:00:00&frames=8");
    await waitForState(page, "stopped");
    await page.screenshot({ path: screenshot });
    await page.close();
  }
} finally {
  await chromium.close();
  server.stop();
}

const cpu = fs.readFileSync("/proc/cpuinfo", "utf8").match(/model name\s*:\s*(.*)/)?.[1] ?? "?";
console.log(`# ${new Date().toISOString().slice(0, 10)}, ${cpu}, nproc ${(await import("node:os")).cpus().length}, ${version}, Node ${process.version}\n`);
console.log("| figure | value |\n|---|---|");
for (const [figure, value] of rows) console.log(`| ${figure} | ${value} |`);
