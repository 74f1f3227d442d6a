// Shared by the browser tests and the benchmark: a server for a folder, headless Chromium,
// the page's state, real key presses.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('../../web/serve.js');

const root = path.resolve(__dirname, '../..');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startServer(folder) {
  return new Promise((resolve) => serve(folder, 0, (server, url) => resolve({server, url})));
}

async function launch(profileDir) {
  return puppeteer.launch({
    executablePath: process.env.IO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profileDir,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-default-apps', '--disable-extensions'],
  });
}

// A page that records what went wrong: console errors, page errors, failed requests. The
// browser's languages are German unless given: the page follows them, as a user's browser.
async function openPage(browser, viewport, languages = ['de-DE', 'de']) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument((list) => {
    Object.defineProperty(navigator, 'languages', {get: () => list});
    Object.defineProperty(navigator, 'language', {get: () => list[0]});
  }, languages);
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.setViewport(viewport);
  return {page, problems};
}

async function waitFor(page, what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await page.evaluate(fn)) return;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(25);
  }
}

const dialogShown = () => !document.getElementById('io-dialog-box').hidden;
const dialogHidden = () => document.getElementById('io-dialog-box').hidden;

// Answers the questions, one Enter each, as a user does; typed[i] is typed before the i-th
// Enter (the default stays where it is missing).
async function answerDefaults(page, count, typed = []) {
  for (let i = 0; i < count; ++i) {
    await waitFor(page, 'the dialog', dialogShown);
    await sleep(150);
    if (typed[i]) await page.keyboard.type(typed[i], {delay: 20});
    await page.keyboard.press('Enter');
  }
  await sleep(150);
  await waitFor(page, 'the dialog to close', dialogHidden);
}

// The main canvas as {width, height, rgba (Buffer)} once the last present has reached it.
async function canvasPixels(page, id = 'io-main') {
  await sleep(100);
  await waitFor(page, 'the last present', () => !IoWeb.hasPending);
  const r = await page.evaluate((id) => {
    const c = document.getElementById(id);
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return {width: c.width, height: c.height, b64: btoa(s)};
  }, id);
  return {width: r.width, height: r.height, rgba: Buffer.from(r.b64, 'base64')};
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

module.exports = {root, sleep, startServer, launch, openPage, waitFor, dialogShown, dialogHidden,
                  answerDefaults, canvasPixels, tempDir};
