// Figures of the browser build (scripts/web --bench): for index.html from a server and Io.html
// opened from disk, the time from the start to the first picture, steps per second at the
// shortest frame delay and the page's main-thread load while paused; the download sizes.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const c = require('./common.js');

const web = path.join(c.root, 'build/web');
const seconds = Number(process.env.IO_BENCH_SECONDS || 5);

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
  const results = [];
  results.push(['index.html (server)', await measure(browser, url)]);
  results.push(['Io.html (file://)', await measure(browser, 'file://' + path.join(alone, 'Io.html'))]);
  await browser.close();
  server.close();
  fs.rmSync(work, {recursive: true, force: true});

  console.log('file          bytes     gzip -9');
  for (const [f, b, g] of rows) console.log(`${f.padEnd(12)} ${String(b).padStart(8)} ${String(g).padStart(10)}`);
  for (const [what, r] of results) {
    console.log(`${what}:`);
    console.log(`  start to the first picture: ${r.firstPicture} ms`);
    console.log(`  steps per second at frame delay 1 ms: ${r.stepsPerSecond.toFixed(0)} (main thread busy ${(r.runningLoad * 100).toFixed(0)} %)`);
    // Each step waits its 1 ms; the rest of its time is the step's own work and the page's.
    console.log(`  time per step beyond its 1 ms wait: ${(1000 / r.stepsPerSecond - 1).toFixed(2)} ms`);
    console.log(`  paused: main thread busy ${(r.idleLoad * 100).toFixed(1)} % of the time` +
                (r.moved ? ' (but the simulation moved on!)' : ''));
  }
  console.log(`(machine load average ${require('os').loadavg()[0].toFixed(1)} on ${require('os').cpus().length} cores)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
