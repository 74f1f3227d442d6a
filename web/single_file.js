// Io.html: index.html with Io.js and Io.wasm inside, so that one file opened from disk runs
// the program (a browser fetches nothing from a file:// page). Run by scripts/web.
//   node web/single_file.js FOLDER   reads FOLDER/index.html, Io.js, Io.wasm, io_texts.js; writes
//                                    FOLDER/Io.html
'use strict';
const fs = require('fs');
const path = require('path');

const kMaxBytes = 1600000;  // a mail attachment and a learning platform's upload take it
const folder = process.argv[2];
const page = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
const code = fs.readFileSync(path.join(folder, 'Io.js'), 'utf8');
const wasm = fs.readFileSync(path.join(folder, 'Io.wasm'));
const texts = fs.readFileSync(path.join(folder, 'io_texts.js'), 'utf8');
const textsTag = '<script src="io_texts.js"></script>';
const marker = '<!-- io-inline -->';
if (page.split(marker).length !== 2) throw new Error('index.html must hold ' + marker + ' once');
// A data block ends at the first "</script"; base64 cannot hold one, the program must not.
if (/<\/script/i.test(code)) throw new Error('Io.js holds "</script": it cannot be put inline');
if (/<\/script/i.test(texts)) throw new Error('io_texts.js holds "</script": it cannot be put inline');
if (page.split(textsTag).length !== 2) throw new Error('index.html must load io_texts.js once');
const blocks =
    '<script id="io-inline-wasm" type="application/octet-stream">' + wasm.toString('base64') + '</script>\n' +
    '<script id="io-inline-code" type="text/plain">' + code + '</script>\n';
// The catalogues too: the page's own texts are translated before the program starts.
const html = page.replace(textsTag, () => '<script>' + texts + '</script>').replace(marker, () => blocks);
const size = Buffer.byteLength(html);
if (size > kMaxBytes) throw new Error(`Io.html has ${size} bytes, more than ${kMaxBytes}`);
fs.writeFileSync(path.join(folder, 'Io.html'), html);
