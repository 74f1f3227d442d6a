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
function nativeFrame(width, height, extra, events, language = 'de') {
  const out = path.join(work, 'native.rgba');
  const dialog = path.join(work, 'native-dialog.rgba');
  execFileSync(reference, ['frame', String(width), String(height), out, '--dialog', dialog, ...extra, ...events],
               {env: {...process.env, LANGUAGE: language}});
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
// `how` may give answer (answers the questions itself, typed still says what it typed) and
// press (presses a key by its KeyboardEvent.key name: taps its button, say).
async function deterministicRun(page, questions, typed = [], how = {}) {
  const press = how.press || ((key) => page.keyboard.press(key === ' ' ? 'Space' : key));
  if (how.answer) await how.answer();
  else if (questions) await c.answerDefaults(page, questions, typed);
  await c.waitFor(page, 'the first steps', () => window.Module && Module.calledRun && Module._io_sim_time() > 0);
  await c.sleep(300);
  await press('e');
  await c.sleep(300);
  const eAt = await page.evaluate(() => Math.round(Math.abs(Module._io_sim_time() / Module._io_time_step())));
  for (let i = 0; i < kSteps; ++i) {
    await press(' ');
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

// Waits up to 10 s for the download `name` in `folder`; its path once complete, else null.
async function awaitDownload(folder, name) {
  const file = path.join(folder, name);
  const end = Date.now() + 10000;
  while (!fs.existsSync(file) && Date.now() < end) await c.sleep(50);
  if (!fs.existsSync(file)) return null;
  await c.sleep(200);  // the download is renamed into place when complete
  return file;
}

// Io.html alone in a new folder, as a teacher hands it out, opened from disk: its URL.
function loneSingleFile(query = '') {
  const folder = c.tempDir('io-single-');
  fs.copyFileSync(path.join(web, 'Io.html'), path.join(folder, 'Io.html'));
  return 'file://' + path.join(folder, 'Io.html') + query;
}

// A parameter file for the native run, as the page makes one of a link's set-up.
function parameterFile(name, lines) {
  const dir = path.join(work, 'par-' + name.replace(/\W/g, '_') + '-' + Date.now());
  fs.mkdirSync(dir);
  const file = path.join(dir, name);
  fs.writeFileSync(file, 'erste Zeile\nzweite Zeile\n' + lines.join('\n') + '\n');
  return file;
}

// The messages the page shows, as text.
const messages = (page) => page.$$eval('.io-error', (l) => l.map((e) => e.textContent));

// The buttons a run's keys have: KeyboardEvent.key of each.
const kKeyButtons = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', '+', '-', 'e', 'p', 's', 'a', 'm', 'b',
                     'Backspace', 'w', 'o', 'Escape'];

// Taps the dialog's canvas at (x, y) of its own pixels, however large the page shows it.
async function tapDialog(page, x, y) {
  const at = await page.$eval('#io-dialog', (cv, x, y) => {
    const r = cv.getBoundingClientRect();
    return [r.left + (x + 0.5) * r.width / cv.width, r.top + (y + 0.5) * r.height / cv.height];
  }, x, y);
  await page.touchscreen.tap(at[0], at[1]);
}
// The middle of the dialog's OK and Abbruch buttons: they share out the dialog's width in
// thirds (81 and 89 pixels wide, from y 108, 29 high).
const okButton = (w) => [Math.floor((w - 81 - 89) / 3) + 40, 122];
const cancelButton = (w) => [2 * Math.floor((w - 81 - 89) / 3) + 81 + 44, 122];

const cases = [
  ['a link\'s factor (decimal comma), view, rows and steps answer the questions, in Io.html from disk and index.html', async (browser, url) => {
    const errors = [];
    const query = '?factor=2,5&view=telescope&rows=perceived&steps=40';
    const want = parameterFile('link.par', ['2.5', 'j', 'n', 'j', 'n', '40']);
    for (const [where, address] of [['Io.html', loneSingleFile(query)], ['index.html', url + query]]) {
      const {page, problems} = await c.openPage(browser, viewport);
      await page.goto(address, {waitUntil: 'load'});
      await c.sleep(1500);
      if (await page.evaluate(c.dialogShown)) {
        errors.push(where + ': a question was asked; messages ' + JSON.stringify(await messages(page)));
        await page.close();
        continue;
      }
      const events = await deterministicRun(page, 0);
      const shown = await c.canvasPixels(page);
      const diff = compare(where + ' with the link\'s set-up', shown,
                           nativeFrame(shown.width, shown.height, ['--par', 'link.par', '--file', want], events));
      if (diff) errors.push(diff);
      if ((await messages(page)).length) errors.push(where + ': messages ' + JSON.stringify(await messages(page)));
      // The run's link keeps the factor's decimals (the picture shows it rounded).
      await page.click('#io-copy-link');
      await c.waitFor(page, 'the link', () => document.querySelector('#io-link-box input'));
      const link = await page.$eval('#io-link-box input', (e) => e.value);
      if (!link.endsWith('?factor=2.5&view=telescope&rows=perceived&steps=40')) errors.push(where + ': the run\'s link is ' + link);
      if (problems.length) errors.push(where + ': problems:\n  ' + problems.join('\n  '));
      await page.close();
    }
    return errors;
  }],

  ['a link with a missing or bad parameter: a German message names it, then the questions', async (browser, url) => {
    const errors = [];
    // The query; what the one message must say; what it must not name.
    const bad = [
      ['factor=abc&view=inertial&steps=20', /„factor=abc“ ist kein brauchbarer Verkleinerungsfaktor/, /view|steps/],
      ['factor=0&view=inertial&steps=20', /„factor=0“ ist kein brauchbarer/, /view|steps/],
      ['factor=1e400&view=inertial&steps=20', /„factor=1e400“ ist kein brauchbarer/, /view|steps/],
      ['factor=40&steps=20', /„view“ fehlt/, /factor|steps/],
      ['factor=40&view=seitlich&steps=20', /„view=seitlich“ ist keine Ansicht \(inertial, corotating oder telescope\)/, /factor|steps/],
      ['factor=40&view=telescope&rows=false&steps=20', /„rows=false“ nennt keine Fernrohrzeilen/, /factor|steps|view/],
      ['factor=40&view=inertial', /„steps“ fehlt/, /factor|view/],
      ['factor=40&view=inertial&steps=0', /„steps=0“ ist keine brauchbare Zahl der Schritte pro Tag/, /factor|view/],
      ['factor=40&view=inertial&steps=20%0Aj', /„steps=20\s?j“ ist keine brauchbare Zahl/, /factor|view/],
      ['rows=true', /„factor“ fehlt; „view“ fehlt; „steps“ fehlt/, /rows/],
    ];
    for (const [query, says, notNamed] of bad) {
      const {page, problems} = await c.openPage(browser, viewport);
      await page.goto(url + '?' + query, {waitUntil: 'load'});
      await c.waitFor(page, 'the dialog', c.dialogShown);
      const m = await messages(page);
      if (m.length !== 1 || !says.test(m[0]) || !/Der Link stellt den Lauf nicht ein/.test(m[0]) ||
          !/Die Fragen werden gestellt/.test(m[0]) || notNamed.test(m[0].replace(/^Io|OK$/g, '').replace(/Verkleinerungsfaktor/, '')))
        errors.push(`${query}: messages ${JSON.stringify(m)}`);
      if (problems.length) errors.push(`${query}: problems:\n  ` + problems.join('\n  '));
      await page.close();
    }
    // The same in the single file; the questions then go on as without a link.
    const {page, problems} = await c.openPage(browser, viewport);
    await page.goto(loneSingleFile('?factor=40&view=schräg&steps=20&zoom=9'), {waitUntil: 'load'});
    await c.waitFor(page, 'the dialog', c.dialogShown);
    const m = await messages(page);
    if (m.length !== 2 || !m.some((t) => /„view=schräg“ ist keine Ansicht/.test(t)) ||
        !m.some((t) => /„zoom=9“ ist unbrauchbar \(erlaubt: 1, 2, 3 oder 4\)/.test(t)))
      errors.push('Io.html: messages ' + JSON.stringify(m));
    await page.$$eval('.io-error button', (l) => l.forEach((b) => b.click()));
    await c.answerDefaults(page, 3);
    if (problems.length) errors.push('Io.html: problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['"Link kopieren" gives a link with the answers of the run; the link starts that run without questions', async (browser, url) => {
    const errors = [];
    const {page, problems} = await c.openPage(browser, viewport);
    await page.goto(url, {waitUntil: 'load'});
    // Factor 250, telescope view with the true row only.
    await c.answerDefaults(page, 4, ['250', 'j', '', 'n']);
    await c.waitFor(page, 'the first steps', () => Module._io_sim_time() > 0);
    await page.keyboard.press('ArrowUp');  // finer steps: 20 a day
    await c.waitFor(page, 'finer steps', () => Module._io_time_step() === 0.05);
    await page.click('#io-copy-link');
    await c.waitFor(page, 'the link', () => document.querySelector('#io-link-box input'));
    const link = await page.$eval('#io-link-box input', (e) => e.value);
    const want = page.url().replace(/[?#].*$/, '') + '?factor=250&view=telescope&rows=true&steps=20';
    if (link !== want) errors.push(`the link is ${link}, not ${want}`);
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();

    const second = await c.openPage(browser, viewport);
    await second.page.goto(link, {waitUntil: 'load'});
    await c.sleep(1500);
    if (await second.page.evaluate(c.dialogShown)) errors.push('the link asked a question');
    const events = await deterministicRun(second.page, 0);
    const shown = await c.canvasPixels(second.page);
    const file = parameterFile('link.par', ['250', 'j', 'j', 'n', 'n', '20']);
    const diff = compare('the copied link\'s run', shown,
                         nativeFrame(shown.width, shown.height, ['--par', 'link.par', '--file', file], events));
    if (diff) errors.push(diff);
    if (second.problems.length) errors.push('problems:\n  ' + second.problems.join('\n  '));
    await second.page.close();
    return errors;
  }],

  ['"Link kopieren" waits for the answers, keeps the language, and from disk says where its link works', async (browser, url) => {
    const errors = [];
    const disabled = (page) => page.$eval('#io-copy-link', (b) => b.disabled);
    const linkBox = (page) => page.$eval('#io-link-box', (b) => ({
      link: b.querySelector('input').value, disk: !!b.querySelector('#io-link-disk'), text: b.textContent}));
    // Served, in English: no link before the questions are answered, nor while they are asked anew.
    const {page, problems} = await c.openPage(browser, viewport);
    await page.goto(url + '?lang=en', {waitUntil: 'load'});
    await c.waitFor(page, 'the dialog', c.dialogShown);
    if (!await disabled(page)) errors.push('the button takes clicks while the first question waits');
    await page.$eval('#io-copy-link', (b) => { b.disabled = false; b.click(); b.disabled = true; });
    await page.tap('#io-copy-link').catch(() => {});
    if (await page.$('#io-link-box')) errors.push('a link was given before the questions were answered');
    await c.answerDefaults(page, 3, ['250']);
    await c.waitFor(page, 'the button to take clicks', () => !document.getElementById('io-copy-link').disabled)
      .catch(() => errors.push('the button stays disabled once the run goes'));
    await page.click('#io-copy-link');
    await c.waitFor(page, 'the link', () => document.querySelector('#io-link-box input'));
    const served = await linkBox(page);
    const base = page.url().replace(/[?#].*$/, '');
    if (!served.link.startsWith(base + '?factor=250&') || !served.link.endsWith('&steps=10&lang=en'))
      errors.push(`the link is ${served.link}`);
    if (served.disk) errors.push('a served page says its link works only from disk');
    await page.click('#io-link-box button');
    await page.keyboard.press('Escape');
    await c.waitFor(page, 'the questions of a new run', c.dialogShown);
    if (!await disabled(page)) errors.push('the button takes clicks while a new run\'s questions wait');
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();

    // Io.html from disk: the link says it works with this file where it is opened.
    const lone = await c.openPage(browser, viewport);
    await lone.page.goto(loneSingleFile('?factor=40&view=inertial&steps=20'), {waitUntil: 'load'});
    await c.waitFor(lone.page, 'the run', () => window.Module && Module.calledRun && Module._io_sim_time() > 0);
    await c.waitFor(lone.page, 'the button to take clicks', () => !document.getElementById('io-copy-link').disabled);
    await lone.page.click('#io-copy-link');
    await c.waitFor(lone.page, 'the link', () => document.querySelector('#io-link-box input'));
    const disk = await linkBox(lone.page);
    if (!disk.link.startsWith('file://') || !disk.disk || !/nur mit derselben Datei an derselben Stelle/.test(disk.text))
      errors.push('from disk: ' + JSON.stringify(disk));
    if (lone.problems.length) errors.push('from disk: problems:\n  ' + lone.problems.join('\n  '));
    await lone.page.close();
    return errors;
  }],

  ['by touch, the first key typed into a question replaces its default, as with the keyboard', async (browser, url) => {
    const errors = [];
    const {page, problems} = await c.openPage(browser, {width: 1024, height: 768, hasTouch: true, isMobile: true});
    await page.goto(url, {waitUntil: 'load'});
    await c.waitFor(page, 'the first question', c.dialogShown);
    await c.sleep(150);
    // A tap into the edit box, where a user taps to bring up the keyboard, then "1000" typed on it.
    await tapDialog(page, Math.floor(await page.$eval('#io-dialog', (cv) => cv.width) / 2), 75);
    for (const ch of '1000') { await page.keyboard.sendCharacter(ch); await c.sleep(30); }
    await c.sleep(100);
    const submit = () => page.$eval('#io-dialog-form', (f) => f.requestSubmit());
    await submit();
    // The other two answers as they stand.
    for (let i = 0; i < 2; ++i) {
      await c.sleep(300);
      await c.waitFor(page, 'the next question', c.dialogShown);
      await c.sleep(150);
      await submit();
    }
    await c.waitFor(page, 'the run', () => Module._io_sim_time() > 0);
    const query = await page.evaluate(() => { Module._io_make_link(); return IoWeb.linkQuery; });
    if (!query.startsWith('factor=1000&')) errors.push('the run started with ' + query);
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['on a tablet and a phone every button is inside the page, none overlaps another or the picture', async (browser, url) => {
    const errors = [];
    for (const [width, height] of [[1024, 768], [768, 1024], [390, 844]]) {
      const {page, problems} = await c.openPage(browser, {width, height, hasTouch: true, isMobile: true});
      await page.goto(url + '?factor=1000&view=corotating&steps=20', {waitUntil: 'load'});
      await c.waitFor(page, 'the buttons', () => document.querySelectorAll('#io-keys button').length > 0);
      await c.sleep(500);
      const r = await page.evaluate(() => {
        const box = (e) => { const b = e.getBoundingClientRect(); return {l: b.left, t: b.top, r: b.right, b: b.bottom}; };
        return {canvas: box(document.getElementById('io-main')),
                buttons: Array.from(document.querySelectorAll('#io-keys button')).filter((b) => !b.hidden).map(box)};
      });
      const where = `${width}x${height}`;
      const meets = (a, b) => a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
      r.buttons.forEach((b, i) => {
        if (b.l < 0 || b.t < 0 || b.r > width || b.b > height) errors.push(`${where}: button ${i} outside the page: ${JSON.stringify(b)}`);
        if (b.b - b.t < 44) errors.push(`${where}: button ${i} is ${b.b - b.t} pixels high`);
        if (meets(b, r.canvas)) errors.push(`${where}: button ${i} overlaps the picture`);
        r.buttons.forEach((o, j) => { if (j > i && meets(b, o)) errors.push(`${where}: buttons ${i} and ${j} overlap`); });
      });
      if (r.canvas.b - r.canvas.t < height / 2) errors.push(`${where}: the picture has only ${r.canvas.b - r.canvas.t} of ${height} pixels`);
      if (problems.length) errors.push(`${where}: problems:\n  ` + problems.join('\n  '));
      await page.close();
    }
    return errors;
  }],

  ['a tablet turned mid-run shows the whole picture at its new size at once, and the run goes on', async (browser, url) => {
    const errors = [];
    const {page, problems} = await c.openPage(browser, {width: 1024, height: 768, hasTouch: true, isMobile: true});
    await page.goto(url + '?factor=1000&view=inertial&steps=1', {waitUntil: 'load'});
    await c.waitFor(page, 'the buttons', () => document.querySelectorAll('#io-keys button').length > 0);
    await c.sleep(1500);
    await page.setViewport({width: 768, height: 1024, hasTouch: true, isMobile: true});
    await c.sleep(1000);
    const shown = await c.canvasPixels(page);
    if (shown.width !== 768) errors.push(`the picture is ${shown.width} pixels wide after the turn`);
    // White is only the row labels and Io: the window's blank colour never shows.
    let white = 0;
    for (let i = 0; i < shown.rgba.length; i += 4)
      white += shown.rgba[i] === 255 && shown.rgba[i + 1] === 255 && shown.rgba[i + 2] === 255;
    if (white > 3000) errors.push(`${white} white pixels after the turn: a part of the picture stayed blank`);
    await c.sleep(500);
    const later = await c.canvasPixels(page);
    if (later.rgba.equals(shown.rgba)) errors.push('the run stood still after the turn');
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['touch at zoom=2: the dialog by its text field (input events) and taps on OK; the run by taps on the buttons', async (browser, url) => {
    const errors = [];
    const {page, problems} = await c.openPage(browser, {width: 1024, height: 768, hasTouch: true, isMobile: true});
    await page.goto(url + '?zoom=2', {waitUntil: 'load'});
    // (The page makes its buttons when the program starts, which may come after "load".)
    await c.waitFor(page, 'the buttons', () => document.querySelectorAll('#io-keys button[data-key]').length > 0);
    // Every key of a run has its button: data-key, a German label, aria-label, 44 CSS pixels.
    const buttons = await page.$$eval('#io-keys button', (l) => l.map((b) => ({
      key: b.dataset.key, tag: b.tagName, label: b.textContent, aria: b.getAttribute('aria-label'),
      height: b.getBoundingClientRect().height, top: b.getBoundingClientRect().top})));
    for (const key of kKeyButtons) {
      const b = buttons.find((x) => x.key === key);
      if (!b) { errors.push(`no button for ${key}`); continue; }
      if (b.tag !== 'BUTTON' || !b.label || !b.aria || b.height < 44) errors.push(`button ${key}: ${JSON.stringify(b)}`);
    }
    const canvas = await page.$eval('#io-main', (cv) => ({
      touch: getComputedStyle(cv).touchAction, bottom: cv.getBoundingClientRect().bottom,
      cssW: cv.getBoundingClientRect().width, w: cv.width}));
    if (canvas.touch !== 'none') errors.push('the canvas has touch-action ' + canvas.touch);
    if (canvas.cssW !== 2 * canvas.w) errors.push(`zoom=2: the canvas is ${canvas.w} pixels shown ${canvas.cssW} wide`);
    if (canvas.bottom > Math.min(...buttons.map((b) => b.top))) errors.push('the buttons overlap the picture');

    // A tap on a button gives exactly the events of its key on a keyboard.
    await c.waitFor(page, 'the dialog', c.dialogShown);
    // (Recorded, not given to the program.)
    const record = () => page.evaluate(() => {
      IoWeb.recorded = [];
      IoWeb.realPush = IoWeb.push;
      IoWeb.push = (e) => IoWeb.recorded.push(e);
    });
    const recorded = () => page.evaluate(() => {
      IoWeb.push = IoWeb.realPush;
      return JSON.stringify(IoWeb.recorded);
    });
    // (+ and − as on the main keys: puppeteer's "+" and "-" would be the keypad's.)
    for (const key of kKeyButtons.concat([' ', 'i'])) {
      if (key === '+') await page.keyboard.down('Shift');  // held before: its own key-down is no part of "+"
      await record();
      await page.keyboard.press({' ': 'Space', '-': 'Minus', '+': 'Equal'}[key] || key);
      const byKey = await recorded();
      if (key === '+') await page.keyboard.up('Shift');
      await record();
      await page.tap(`#io-keys button[data-key="${key}"]`);
      const byTap = await recorded();
      if (byKey === '[]' || byTap !== byKey) errors.push(`${JSON.stringify(key)}: the key gives ${byKey}, a tap ${byTap}`);
    }

    // "Vollbild" puts the page in full screen and takes it out again.
    await page.tap('#io-fullscreen');
    await c.waitFor(page, 'full screen', () => document.fullscreenElement === document.documentElement, 5000)
      .catch(() => errors.push('a tap on "Vollbild" did not put the page in full screen'));
    await page.tap('#io-fullscreen');
    await c.waitFor(page, 'the end of full screen', () => !document.fullscreenElement, 5000)
      .catch(() => errors.push('a second tap on "Vollbild" did not end full screen'));
    await c.sleep(300);

    // A tap on the enlarged picture reaches the program at its own pixel.
    await record();
    const main = await page.$eval('#io-main', (cv) => { const r = cv.getBoundingClientRect(); return [r.left, r.top]; });
    await page.touchscreen.tap(main[0] + 2 * 100 + 1, main[1] + 2 * 50 + 1);
    const down = JSON.parse(await recorded()).filter((e) => e.type === 3);
    if (down.length !== 1 || down[0].x !== 100 || down[0].y !== 50 || down[0].window !== 0)
      errors.push('a tap at (201, 101) of the picture at zoom=2 gives ' + JSON.stringify(down));

    // The questions: a tap on the dialog puts the focus into the text field; what it receives
    // as input events (no key events) is typed, a deletion is a Backspace, the form's submit (a
    // tablet's Enter) answers; a tap on the enlarged OK answers too.
    const submit = () => page.$eval('#io-dialog-form', (f) => f.requestSubmit());
    const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
    const type = async (text) => { for (const ch of text) { await page.keyboard.sendCharacter(ch); await c.sleep(30); } };
    const dialogWidth = () => page.$eval('#io-dialog', (cv) => cv.width);
    const answer = async () => {
      await c.waitFor(page, 'the first question', c.dialogShown);
      await c.sleep(150);
      await page.tap('#io-dialog-title');
      if (await focused() !== 'io-dialog-input') errors.push('a tap on the dialog leaves the focus on ' + await focused());
      await type('409');
      await page.evaluate(() => document.execCommand('delete'));
      await c.sleep(50);
      await submit();
      await c.sleep(300);
      await c.waitFor(page, 'the second question', c.dialogShown);
      await c.sleep(150);
      await type('j');
      await c.sleep(50);
      await tapDialog(page, ...okButton(await dialogWidth()));
      await c.sleep(300);
      await c.waitFor(page, 'the third question', c.dialogShown);
      await c.sleep(150);
      await type('n');
      await submit();
      await c.sleep(300);
      await c.waitFor(page, 'the fourth question', c.dialogShown);
      await c.sleep(150);
      await tapDialog(page, ...okButton(await dialogWidth()));
      await c.sleep(300);
      await c.waitFor(page, 'the dialog to close', c.dialogHidden);
    };
    const tap = (key) => page.tap(`#io-keys button[data-key="${key}"]`);
    const events = await deterministicRun(page, 4, ['40', 'j', 'n'], {answer, press: tap});
    const shown = await c.canvasPixels(page);
    const diff = compare('answered and stepped by touch', shown, nativeFrame(shown.width, shown.height, [], events));
    if (diff) errors.push(diff);

    // Esc's button asks anew; Abbruch by a tap ends the program.
    await tap('Escape');
    await c.waitFor(page, 'the question of a new run', c.dialogShown);
    await c.sleep(150);
    await tapDialog(page, ...cancelButton(await dialogWidth()));
    await c.waitFor(page, 'the end notice', () => !document.getElementById('io-ended').hidden, 5000);
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['Io.html alone in a folder, opened from file://: the questions, the steps, the native picture', async (browser) => {
    const {page, problems} = await c.openPage(browser, viewport);
    const url = loneSingleFile();
    await page.goto(url, {waitUntil: 'load'});
    const errors = [];
    // The glyphs inside come from the Liberation fonts: every copy carries their licence.
    for (const f of ['Io.html', 'index.html']) {
      const text = fs.readFileSync(path.join(web, f), 'utf8');
      for (const want of ['Copyright (c) 2012 Red Hat, Inc. with Reserved Font Name Liberation.',
                          'SIL OPEN FONT LICENSE Version 1.1', 'MIT-licensed'])
        if (!text.includes(want)) errors.push(`${f} does not carry "${want}"`);
    }
    const size = fs.statSync(path.join(web, 'Io.html')).size;
    if (size > 1600000) errors.push(`Io.html has ${size} bytes`);
    const events = await deterministicRun(page, 3, ['40']);
    const shown = await c.canvasPixels(page);
    const diff = compare('Io.html from disk', shown, nativeFrame(shown.width, shown.height, [], events));
    if (diff) errors.push(diff);
    // From disk the page is not cross-origin isolated: performance.now() moves in steps of
    // 100 µs. While spinning, the program's clock tells the time between them, never going
    // back and never beyond the step performance.now() shows.
    const clock = await page.evaluate(() => {
      const out = {grain: IoWeb.clock.grain, fine: IoWeb.clock.fine, faults: [], given: new Set(), raw: new Set()};
      let last = -Infinity;
      const end = performance.now() + 30;
      for (let i = 0; performance.now() < end; ++i) {
        const before = performance.now();
        const t = IoWeb.now(i % 500 !== 0);
        const after = performance.now();
        if (t < last || t < before || t >= after + IoWeb.clock.grain) {
          if (out.faults.length < 5) out.faults.push({before, t, after, last});
        }
        last = t;
        out.given.add(t);
        out.raw.add(after);
      }
      return {grain: out.grain, fine: out.fine, faults: out.faults, given: out.given.size, raw: out.raw.size};
    });
    if (clock.fine || Math.abs(clock.grain - 0.1) > 0.001) errors.push(`the clock from disk: ${JSON.stringify(clock)}`);
    if (clock.faults.length) errors.push(`the clock went back or ahead: ${JSON.stringify(clock.faults)}`);
    if (!(clock.given > 3 * clock.raw)) errors.push(`the clock told ${clock.given} times in ${clock.raw} steps of performance.now()`);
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
    const gif = await awaitDownload(downloads, 'Io01.gif');
    if (!gif) {
      errors.push('no download Io01.gif; downloads: ' + fs.readdirSync(downloads).join(', '));
    } else {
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
    const film = await awaitDownload(downloads, 'IoFilm01.gif');
    if (!film) {
      errors.push('no download IoFilm01.gif; downloads: ' + fs.readdirSync(downloads).join(', '));
    } else {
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

  ['a student at the page: eclipses marked by taps on "Jetzt!", a slip taken back, the protocol downloaded', async (browser, url) => {
    const errors = [];
    const {page, problems} = await c.openPage(browser, {width: 1024, height: 768, hasTouch: true, isMobile: true});
    const downloads = path.join(work, 'marks-downloads');
    fs.mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(url, {waitUntil: 'load'});
    await c.answerDefaults(page, 3, []);
    await c.waitFor(page, 'the first steps', () => window.Module && Module.calledRun && Module._io_sim_time() > 0);
    const tap = async (key) => {
      await page.tap(`#io-keys button[data-key="${key}"]`);
      await c.sleep(100);
    };
    const state = () => page.evaluate(() => ({t: Module._io_sim_time(), seen: Module._io_io_seen()}));
    await tap('e');  // single steps: each tap makes one
    let last = await state();
    const marked = [];
    for (let steps = 0; marked.length < 3 && steps < 200; ++steps) {
      await tap(' ');
      const now = await state();
      // Io vanished or came back in the perceived row: "Jetzt!" (which makes the next step).
      if (now.seen !== last.seen) {
        await tap('b');
        marked.push({kind: now.seen ? 'eclipse_end' : 'eclipse_start', t: now.t});
        if (marked.length === 2) {
          await tap('b');  // a slip
          await tap('Backspace');
        }
        last = await state();
      } else {
        last = now;
      }
    }
    if (marked.length !== 3) errors.push(`the row changed ${marked.length} times in 200 steps`);
    await tap('o');
    const file = await awaitDownload(downloads, 'Io-Beobachtungen.csv');
    if (!file) {
      errors.push('no download Io-Beobachtungen.csv; downloads: ' + fs.readdirSync(downloads).join(', '));
    } else {
      const rows = fs.readFileSync(file, 'utf8').trim().split('\n');
      if (rows[0] !== 'kind,t_marked,t_event,error_minutes') errors.push('the protocol\'s header: ' + rows[0]);
      if (rows.length !== marked.length + 1) errors.push(`the protocol has ${rows.length - 1} marks, not ${marked.length}`);
      const step = await page.evaluate(() => Module._io_time_step());
      marked.forEach((m, i) => {
        const [kind, tMarked, tEvent, error] = (rows[i + 1] || '').split(',');
        // The mark is the step on screen when the tap came: the first step that showed the change.
        const late = Number(tMarked) - Number(tEvent);
        if (kind !== m.kind || Math.abs(Number(tMarked) - (m.t - step)) > 1e-6 || !(late >= 0 && late <= step + 1e-9) ||
            Math.abs(Number(error) - late * 1440) > 0.01)
          errors.push(`mark ${i + 1}: ${rows[i + 1]}, seen as ${m.kind} at ${m.t - step}`);
      });
    }
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();
    return errors;
  }],

  ['?lang=en: the English questions, dialog and scene as the native program draws them, the page\'s own texts English', async (browser, url) => {
    const errors = [];
    // A German browser: the query decides.
    const {page, problems} = await c.openPage(browser, viewport);
    await page.goto(url + '?lang=en', {waitUntil: 'load'});
    await c.waitFor(page, 'the dialog', c.dialogShown);
    const title = await page.$eval('#io-dialog-title', (e) => e.textContent);
    if (title !== 'Input') errors.push('the dialog\'s caption is ' + title);
    // y answers yes in English: the inertial view.
    const events = await deterministicRun(page, 3, ['250', '', 'y']);
    const shown = await c.canvasPixels(page);
    const native = nativeFrame(shown.width, shown.height, [], events, 'en');
    const diff = compare('English, after the steps', shown, native);
    if (diff) errors.push(diff);
    const dialogDiff = compare('the English dialog', await c.canvasPixels(page, 'io-dialog'), native.dialog);
    if (dialogDiff) errors.push(dialogDiff);
    // The German run differs: the test would see a page that stayed German.
    const german = nativeFrame(shown.width, shown.height, [], events, 'de');
    if (!compare('German', shown, german)) errors.push('the English page shows the German picture');
    // The touch buttons: label and what a screen reader says, in English.
    const left = await page.$eval('#io-keys button[data-key="ArrowLeft"]',
                                  (e) => [e.textContent, e.getAttribute('aria-label')]);
    if (left[0] !== '← slower' || left[1] !== 'slower') errors.push('the ← button says: ' + left);
    const lang = await page.evaluate(() => document.documentElement.lang);
    if (lang !== 'en') errors.push('the page\'s lang is ' + lang);
    if (problems.length) errors.push('problems:\n  ' + problems.join('\n  '));
    await page.close();

    // An English browser without ?lang= is English; ?lang=de makes it German again.
    // Io.html carries the catalogue inside: alone from disk it is English too.
    for (const [query, address, want, wantTitle] of [
      ['', url, /^← slower→ faster/, 'Input'],
      ['?lang=de', url + '?lang=de', /^← langsamer→ schneller/, 'Eingabe'],
      // The page and the program read a locale name alike: German with a codeset too.
      ['?lang=de.UTF-8', url + '?lang=de.UTF-8', /^← langsamer→ schneller/, 'Eingabe'],
      ['Io.html alone', loneSingleFile(), /^← slower→ faster/, 'Input']]) {
      const {page: p2, problems: pr2} = await c.openPage(browser, viewport, ['en-US', 'en']);
      await p2.goto(address, {waitUntil: 'load'});
      await c.waitFor(p2, 'the dialog', c.dialogShown);
      const k = await p2.$eval('#io-keys', (e) => e.textContent);
      const t = await p2.$eval('#io-dialog-title', (e) => e.textContent);
      if (!want.test(k) || t !== wantTitle) errors.push(`an English browser, "${query}": keys "${k}", caption "${t}"`);
      if (pr2.length) errors.push('problems:\n  ' + pr2.join('\n  '));
      await p2.close();
    }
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
  let failed = 0, ran = 0;
  try {
    for (const [name, run] of cases) {
      // IO_WEB_TEST_ONLY=TEXT runs only the cases whose name holds TEXT (while working on them).
      if (process.env.IO_WEB_TEST_ONLY && !name.includes(process.env.IO_WEB_TEST_ONLY)) continue;
      let errors;
      ++ran;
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
  console.log(`web tests: ${ran - failed} passed, ${failed} failed`);
  if (!failed) fs.rmSync(work, {recursive: true, force: true});
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
