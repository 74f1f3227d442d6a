// A static file server for the browser build on 127.0.0.1 (scripts/web --serve, the tests).
// Usage: node serve.js FOLDER [PORT]; PORT 0 takes a free one. Prints the address.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.par': 'text/plain; charset=utf-8', '.inf': 'text/plain; charset=utf-8', '.gif': 'image/gif',
  '.txt': 'text/plain; charset=utf-8',
};

function serve(folder, port, onReady) {
  const root = path.resolve(folder);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.includes('\0')) {  // no file has such a name, and fs would throw on it
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, {'Content-Type': 'text/plain; charset=utf-8'}).end('nicht gefunden');
        return;
      }
      // Cross-origin isolation gives the page the browser's fine clock (5 µs instead of
      // 100 µs): the short frame delays keep their pace. The page loads nothing from elsewhere.
      res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-cache',
                          'Cross-Origin-Opener-Policy': 'same-origin',
                          'Cross-Origin-Embedder-Policy': 'require-corp'});
      res.end(data);
    });
  });
  server.on('error', (e) => {
    console.error(e.code === 'EADDRINUSE'
                      ? `serve.js: Port ${port} ist belegt; einen anderen mit IO_WEB_PORT=… wählen`
                      : `serve.js: Server kann nicht starten: ${e.message}`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => onReady(server, `http://127.0.0.1:${server.address().port}/`));
  return server;
}

module.exports = {serve};

if (require.main === module) {
  const folder = process.argv[2];
  const port = Number(process.argv[3] || 8000);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('serve.js: ung\u00fcltiger Port ' + process.argv[3] + ' (0 bis 65535)');
    process.exit(2);
  }
  if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error('serve.js: kein index.html in ' + folder + ' (erst scripts/web bauen)');
    process.exit(1);
  }
  serve(folder, port, (server, url) => {
    console.log(`Io im Browser: ${url}  (Beenden mit Strg+C)`);
  });
}
