// Io.html: index.html with Io.js and Io.wasm inside, so that one file opened from disk runs
// the program (a browser fetches nothing from a file:// page). Run by scripts/web.
//   node web/single_file.js FOLDER   reads FOLDER/index.html, Io.js, Io.wasm; writes FOLDER/Io.html
'use strict';
const fs = require('fs');
const path = require('path');

const kMaxBytes = 1300000;  // a mail attachment and a learning platform's upload take it
const folder = process.argv[2];
const page = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
const code = fs.readFileSync(path.join(folder, 'Io.js'), 'utf8');
const wasm = fs.readFileSync(path.join(folder, 'Io.wasm'));
const marker = '<!-- io-inline -->';
if (page.split(marker).length !== 2) throw new Error('index.html must hold ' + marker + ' once');
// A data block ends at the first "</script"; base64 cannot hold one, the program must not.
if (/<\/script/i.test(code)) throw new Error('Io.js holds "</script": it cannot be put inline');
const blocks =
    '<script id="io-inline-wasm" type="application/octet-stream">' + wasm.toString('base64') + '</script>\n' +
    '<script id="io-inline-code" type="text/plain">' + code + '</script>\n';
const html = page.replace(marker, () => blocks);
const size = Buffer.byteLength(html);
if (size > kMaxBytes) throw new Error(`Io.html has ${size} bytes, more than ${kMaxBytes}`);
fs.writeFileSync(path.join(folder, 'Io.html'), html);
