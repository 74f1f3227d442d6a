// Figures of the browser build (scripts/web --bench): for index.html from a server and Io.html
// opened from disk, the time from the start to the first picture, steps per second at the
// shortest frame delay and the page's main-thread load while paused; the download sizes.
// IO_BENCH_RUNS=N measures the two pages N times in turn and gives the median and the spread
// (the machine's other work moves single figures). IO_BENCH_COMPARE=PATH measures another
// Io.html from disk in the same turns (an older build, to compare on a busy machine).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const c = require('./common.js');

const web = path.join(c.root, 'build/web');
const seconds = Number(process.env.IO_BENCH_SECONDS || 5);
const runs = Math.max(1, Number(process.env.IO_BENCH_RUNS || 1));

async function busySeconds(cdp) {
  const {metrics} = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  return m.TaskDuration;
}

async function measure(browser, url) {
  const {page} = await c.openPage(browser, {width: Number(process.env.IO_BENCH_WIDTH || 1280), height: Number(process.env.IO_BENCH_HEIGHT || 1024)});
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  // From the request of the page to the first question's picture on the screen.
  const start = Date.now();
  await page.goto(url, {waitUntil: 'domcontentloaded'});
  await c.waitFor(page, 'the first picture', () => !document.getElementById('io-dialog-box').hidden &&
                  window.IoWeb && !IoWeb.hasPending, 30000);
  const firstPicture = Date.now() - start;
  await c.answerDefaults(page, 3);
  // The frame delay from 32 ms down to 1 ms.
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('ArrowRight');
    await c.sleep(50);
  }
  await c.sleep(1000);
  const simTime = () => page.evaluate(() => Module._io_sim_time());
  const timeStep = 0.1;  // the time step of an asked start
  const t0 = await simTime(), w0 = Date.now(), b0 = await busySeconds(cdp);
  await c.sleep(seconds * 1000);
  const t1 = await simTime(), w1 = Date.now(), b1 = await busySeconds(cdp);
  const stepsPerSecond = Math.abs(t1 - t0) / timeStep / ((w1 - w0) / 1000);
  const runningLoad = (b1 - b0) / ((w1 - w0) / 1000);

  await page.keyboard.press('p');
  await c.sleep(1000);
  const p0 = await simTime(), q0 = Date.now(), i0 = await busySeconds(cdp);
  await c.sleep(seconds * 1000);
  const p1 = await simTime(), q1 = Date.now(), i1 = await busySeconds(cdp);
  const idleLoad = (i1 - i0) / ((q1 - q0) / 1000);
  await page.close();
  return {firstPicture, stepsPerSecond, runningLoad, idleLoad, moved: p1 !== p0};
}

(async () => {
  const rows = [];
  let total = 0, totalGz = 0;
  for (const f of ['index.html', 'Io.js', 'Io.wasm']) {
    const bytes = fs.readFileSync(path.join(web, f));
    const gz = zlib.gzipSync(bytes, {level: 9}).length;
    total += bytes.length;
    totalGz += gz;
    rows.push([f, bytes.length, gz]);
  }
  rows.push(['total', total, totalGz]);
  const single = fs.readFileSync(path.join(web, 'Io.html'));
  rows.push(['Io.html', single.length, zlib.gzipSync(single, {level: 9}).length]);

  const work = c.tempDir('io-web-bench-');
  // Io.html alone in a folder, as a teacher hands it out.
  const alone = path.join(work, 'stick');
  fs.mkdirSync(alone);
  fs.copyFileSync(path.join(web, 'Io.html'), path.join(alone, 'Io.html'));
  const {server, url} = await c.startServer(web);
  const browser = await c.launch(path.join(work, 'profile'));
  const pages = [['index.html (server)', url], ['Io.html (file://)', 'file://' + path.join(alone, 'Io.html')]];
  if (process.env.IO_BENCH_COMPARE) {
    const other = path.join(work, 'other');
    fs.mkdirSync(other);
    fs.copyFileSync(process.env.IO_BENCH_COMPARE, path.join(other, 'Io.html'));
    pages.push([`${process.env.IO_BENCH_COMPARE} (file://)`, 'file://' + path.join(other, 'Io.html')]);
  }
  const results = pages.map(([what]) => [what, []]);
  for (let r = 0; r < runs; ++r) {
    for (let i = 0; i < pages.length; ++i) results[i][1].push(await measure(browser, pages[i][1]));
  }
  await browser.close();
  server.close();
  fs.rmSync(work, {recursive: true, force: true});

  console.log('file          bytes     gzip -9');
  for (const [f, b, g] of rows) console.log(`${f.padEnd(12)} ${String(b).padStart(8)} ${String(g).padStart(10)}`);
  // One run: its figure; more: the median and the smallest and largest.
  const figure = (list, key, digits, scale = 1) => {
    const v = list.map((r) => r[key] * scale).sort((a, b) => a - b);
    const median = v.length % 2 ? v[v.length >> 1] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
    return v.length === 1 ? median.toFixed(digits)
                          : `${median.toFixed(digits)} (${v[0].toFixed(digits)} to ${v[v.length - 1].toFixed(digits)})`;
  };
  for (const [what, list] of results) {
    const perStep = list.map((r) => ({extra: 1000 / r.stepsPerSecond - 1}));
    console.log(`${what}${list.length > 1 ? `, ${list.length} runs: median (smallest to largest)` : ''}:`);
    console.log(`  start to the first picture: ${figure(list, 'firstPicture', 0)} ms`);
    console.log(`  steps per second at frame delay 1 ms: ${figure(list, 'stepsPerSecond', 0)} (main thread busy ${figure(list, 'runningLoad', 0, 100)} %)`);
    // Each step waits its 1 ms; the rest of its time is the step's own work and the page's.
    console.log(`  time per step beyond its 1 ms wait: ${figure(perStep, 'extra', 2)} ms`);
    console.log(`  paused: main thread busy ${figure(list, 'idleLoad', 1, 100)} % of the time` +
                (list.some((r) => r.moved) ? ' (but the simulation moved on!)' : ''));
  }
  console.log(`(machine load average ${require('os').loadavg()[0].toFixed(1)} on ${require('os').cpus().length} cores)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
