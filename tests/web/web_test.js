// The browser build in headless Chromium, driven by real key events: its pictures must be
// the native program's pixel for pixel (tests/web/reference.cpp makes those), its snapshot
// must decode to the canvas, ?par= must answer the questions, and a plain load must be clean.
// Run by scripts/web --test, after the build.
'use strict';
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const c = require('./common.js');

const web = path.join(c.root, 'build/web');
const reference = path.join(c.root, 'build/release/web_reference');
const viewport = {width: 960, height: 640};
const work = c.tempDir('io-web-test-');
const kSteps = 6;

// The folder a teacher puts on a server: the build, the sample and a parameter file of hers.
const site = path.join(work, 'site');
fs.mkdirSync(site);
for (const f of fs.readdirSync(web)) fs.copyFileSync(path.join(web, f), path.join(site, f));
fs.copyFileSync(path.join(c.root, 'data/beispiel.par'), path.join(site, 'beispiel.par'));
const teacherFile = path.join(site, 'lehrer.par');
fs.writeFileSync(teacherFile, 'Klasse 10b\nnur Fernrohr, langsames Licht\n300\nj\nj\nj\nn\n20\n');

// The native picture after the same events, as {width, height, rgba}.
function nativeFrame(width, height, extra, events) {
  const out = path.join(work, 'native.rgba');
  const dialog = path.join(work, 'native-dialog.rgba');
  execFileSync(reference, ['frame', String(width), String(height), out, '--dialog', dialog, ...extra, ...events]);
  const frame = readRaw(out);
  frame.dialog = readRaw(dialog);
  return frame;
}

function readRaw(file) {
  const bytes = fs.readFileSync(file);
  const nl = bytes.indexOf(10);
  const [width, height] = bytes.subarray(0, nl).toString().split(' ').map(Number);
  return {width, height, rgba: bytes.subarray(nl + 1)};
}

// Differences between two pictures, in words; '' when they are the same.
// `skip`, when given, is a rectangle {x0, y0, x1, y1} (x1, y1 excluded) left out of the comparison.
function compare(what, got, want, skip) {
  if (got.width !== want.width || got.height !== want.height)
    return `${what}: ${got.width}x${got.height} against ${want.width}x${want.height}`;
  let count = 0, first = -1;
  for (let i = 0; i < want.rgba.length; i += 4) {
    const x = (i / 4) % want.width, y = Math.floor(i / 4 / want.width);
    if (skip && x >= skip.x0 && x < skip.x1 && y >= skip.y0 && y < skip.y1) continue;
    if (got.rgba.readUInt32LE(i) !== want.rgba.readUInt32LE(i)) {
      if (first < 0) first = i / 4;
      ++count;
    }
  }
  if (!count) return '';
  const at = `(${first % want.width}, ${Math.floor(first / want.width)})`;
  const name = what.replace(/[^a-z0-9]+/gi, '_');
  fs.writeFileSync(path.join(work, name + '.got.rgba'), got.rgba);
  fs.writeFileSync(path.join(work, name + '.want.rgba'), want.rgba);
  return `${what}: ${count} pixels differ, the first at ${at} (pictures in ${work})`;
}

// The same steps in both. The page runs in real time, so the number of steps before "e"
// (single steps on) is read from it and the native run makes its "e" at that step; then
// exactly kSteps single steps, one per key.
async function deterministicRun(page, questions, typed = []) {
  if (questions) await c.answerDefaults(page, questions, typed);
  await c.waitFor(page, 'the first steps', () => window.Module && Module.calledRun && Module._io_sim_time() > 0);
  await c.sleep(300);
  await page.keyboard.press('e');
  await c.sleep(300);
  const eAt = await page.evaluate(() => Math.round(Math.abs(Module._io_sim_time() / Module._io_time_step())));
  for (let i = 0; i < kSteps; ++i) {
    await page.keyboard.press('Space');
    await c.sleep(100);
  }
  const total = await page.evaluate(() => Math.round(Math.abs(Module._io_sim_time() / Module._io_time_step())));
  if (total !== eAt + kSteps) throw new Error(`the page made ${total} steps, ${eAt} before single steps and ${kSteps} keys`);
  const ev = ['--e-at', String(eAt)];
  for (let i = 0; i < questions; ++i) {
    if (typed[i]) ev.push('dialog:' + typed[i]);
    ev.push('enter');
  }
  ev.push(`wait:${eAt * 50 + 500}`);
  for (let i = 0; i < kSteps; ++i) ev.push(' ', 'wait:100');
  return ev;
}

// Io.html alone in a new folder, as a teacher hands it out, opened from disk: its URL.
function loneSingleFile(query = '') {
  const folder = c.tempDir('io-single-');
  fs.copyFileSync(path.join(web, 'Io.html'), path.join(folder, 'Io.html'));
  return 'file://' + path.join(folder, 'Io.html') + query;
}

const cases = [
  ['Io.html alone in a folder, opened from file://: the questions, the steps, the native picture', async (browser) => {
    const {page, problems} = await c.openPage(browser, viewport);
    const url = loneSingleFile();
    await page.goto(url, {waitUntil: 'load'});
    const errors = [];
    const events = await deterministicRun(page, 3, ['40']);
    const shown = await c.canvasPixels(page);
    const diff = compare('Io.html from disk', shown, nativeFrame(shown.width, shown.height, [], events));
    if (diff) errors.push(diff);
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    fs.rmSync(path.dirname(url.slice('file://'.length)), {recursive: true, force: true});
    await page.close();
    return errors;
  }],

  ['a plain start: a typed factor, steps and the native picture, a snapshot, a film, Ctrl+C', async (browser, url) => {
    const {page, problems} = await c.openPage(browser, viewport);
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(url, {waitUntil: 'load'});
    // A factor typed in, the other answers as offered.
    const events = await deterministicRun(page, 3, ['250']);
    const shown = await c.canvasPixels(page);
    const errors = [];
    const native = nativeFrame(shown.width, shown.height, [], events);
    const diff = compare('after the steps', shown, native);
    if (diff) errors.push(diff);
    // The dialog's own fonts: its last picture, the last question answered.
    const dialogDiff = compare('the dialog', await c.canvasPixels(page, 'io-dialog'), native.dialog);
    if (dialogDiff) errors.push(dialogDiff);

    // "s": the snapshot arrives as a download under its usual name and shows the canvas.
    await page.keyboard.press('s');
    const gif = path.join(downloads, 'Io01.gif');
    const end = Date.now() + 10000;
    while (!fs.existsSync(gif) && Date.now() < end) await c.sleep(50);
    if (!fs.existsSync(gif)) {
      errors.push('no download Io01.gif; downloads: ' + fs.readdirSync(downloads).join(', '));
    } else {
      await c.sleep(200);  // the download is renamed into place when complete
      const decoded = path.join(work, 'snapshot.rgba');
      execFileSync(reference, ['gif', gif, decoded]);
      const d = compare('the snapshot', readRaw(decoded), shown);
      if (d) errors.push(d);
    }

    // "a" films the single steps that follow; "a" again ends the film, and the page offers it
    // as a download whose frames ImageMagick (a reader of its own) puts together into the
    // picture the canvas showed before that last key.
    await page.keyboard.press('a');  // starts the film and makes a step
    await c.sleep(100);
    for (let i = 0; i < 2; ++i) {
      await page.keyboard.press('Space');
      await c.sleep(100);
    }
    const filmed = await c.canvasPixels(page);
    await page.keyboard.press('a');
    const film = path.join(downloads, 'IoFilm01.gif');
    const filmEnd = Date.now() + 10000;
    while (!fs.existsSync(film) && Date.now() < filmEnd) await c.sleep(50);
    if (!fs.existsSync(film)) {
      errors.push('no download IoFilm01.gif; downloads: ' + fs.readdirSync(downloads).join(', '));
    } else {
      await c.sleep(200);
      const frames = execFileSync('identify', ['-format', '%s\n', film]).toString().trim().split('\n');
      if (frames.length !== 3) errors.push(`the film has ${frames.length} frames, not 3`);
      const last = execFileSync('convert', [film, '-coalesce', '-delete', '0--2', '-depth', '8', 'rgba:-'],
                                {maxBuffer: 64 << 20});
      // The canvas also shows the notices (the recording, the snapshot just saved) in its top
      // right corner, over the picture; the film holds the picture alone.
      const notices = {x0: filmed.width - 400, y0: 0, x1: filmed.width, y1: 80};
      const d = compare('the film\'s last frame', {width: filmed.width, height: filmed.height, rgba: last},
                        filmed, notices);
      if (d) errors.push(d);
    }

    // Ctrl+C ends the program; the page says so and how to start again.
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await c.waitFor(page, 'the end notice', () => !document.getElementById('io-ended').hidden, 5000);
    const notice = await page.$eval('#io-ended', (e) => e.textContent);
    if (!/beendet/.test(notice) || !/neu laden/.test(notice)) errors.push('end notice says: ' + notice);
    if (problems.length) errors.push('problems while loading and running:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['?par= with a teacher\'s file beside the page asks no question and uses it', async (browser, url) => {
    const {page, problems} = await c.openPage(browser, viewport);
    await page.goto(url + '?par=lehrer.par', {waitUntil: 'load'});
    const errors = [];
    // Long enough for the dialog to have come, were it asked.
    await c.sleep(1500);
    if (await page.evaluate(c.dialogShown)) errors.push('a question was asked');
    const events = await deterministicRun(page, 0);
    const shown = await c.canvasPixels(page);
    const want = nativeFrame(shown.width, shown.height, ['--par', 'lehrer.par', '--file', teacherFile],
                             events);
    const diff = compare('the teacher\'s file', shown, want);
    if (diff) errors.push(diff);
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['?par= with the sample file asks no question', async (browser, url) => {
    const {page, problems} = await c.openPage(browser, viewport);
    await page.goto(url + '?par=beispiel.par', {waitUntil: 'load'});
    await c.sleep(1500);
    const errors = [];
    if (await page.evaluate(c.dialogShown)) errors.push('a question was asked');
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['?par= naming a file that cannot be had: a German message, then the questions', async (browser, url) => {
    const errors = [];
    // The name, what the message must give as the reason, what the page may report meanwhile.
    const unusable = [
      ['fehlt.par', /\(HTTP-Fehler 404\)/, /fehlt\.par|404/],
      ['http://example.org/geheim.par', /\(nur Dateien im Ordner dieser Seite\)/, null],
    ];
    for (const [name, reason, expected] of unusable) {
      const {page, problems} = await c.openPage(browser, viewport);
      await page.goto(url + '?par=' + encodeURIComponent(name), {waitUntil: 'load'});
      await c.waitFor(page, 'the dialog', c.dialogShown);
      const base = name.split('/').pop();
      const messages = await page.$$eval('.io-error', (l) => l.map((e) => e.textContent));
      if (messages.length !== 1 || !messages[0].includes(`„${base}“`) ||
          !/konnte nicht geladen werden/.test(messages[0]) || !reason.test(messages[0]))
        errors.push(`${name}: messages ${JSON.stringify(messages)}`);
      // The user closes it; the questions go on as without a file.
      await page.click('.io-error button');
      if (await page.$('.io-error')) errors.push(`${name}: the message did not close`);
      await c.answerDefaults(page, 3);
      const others = problems.filter((p) => !(expected && expected.test(p)));
      if (others.length) errors.push(`${name}: problems:\n  ` + others.join('\n  '));
      await page.close();
    }
    return errors;
  }],
];

(async () => {
  for (const f of ['index.html', 'Io.js', 'Io.wasm', 'Io.html']) {
    if (!fs.existsSync(path.join(web, f))) throw new Error(`build/web/${f} is missing: run scripts/web`);
  }
  const {server, url} = await c.startServer(site);
  const browser = await c.launch(path.join(work, 'profile'));
  let failed = 0;
  try {
    for (const [name, run] of cases) {
      let errors;
      try {
        errors = await run(browser, url);
      } catch (e) {
        errors = [String(e && e.stack || e)];
      }
      if (errors.length) {
        ++failed;
        console.log(`FAILED  ${name}\n  ${errors.join('\n  ')}`);
      } else {
        console.log(`ok      ${name}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`web tests: ${cases.length - failed} passed, ${failed} failed`);
  if (!failed) fs.rmSync(work, {recursive: true, force: true});
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
