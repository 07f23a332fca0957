// A tiny static server for the pages: src/ at the root, the test fixtures
// under /__test__/, every HTML page under the manifest's content security policy.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SRC_ROOT = path.resolve(here, '../../../src');
const FIXTURE_ROOT = path.resolve(here, '../fixtures');
const MANIFEST = path.resolve(here, '../../../native/app.manifest.json');

// The policy the native host serves; taken from the manifest when it is there.
export const DEFAULT_CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:;";

async function manifestPolicy() {
  try {
    const text = await fs.readFile(MANIFEST, 'utf8');
    const found = JSON.stringify(JSON.parse(text)).match(/"(default-src [^"]*)"/);
    return found ? found[1] : DEFAULT_CSP;
  } catch {
    return DEFAULT_CSP;
  }
}

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.wav': 'audio/wav',
  '.json': 'application/json',
};

function resolveInside(root, relative) {
  const full = path.resolve(root, '.' + path.posix.normalize('/' + relative));
  return full.startsWith(root + path.sep) ? full : null;
}

export async function startServer() {
  const csp = await manifestPolicy();
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const pathname = decodeURIComponent(url.pathname);
    const file = pathname.startsWith('/__test__/')
      ? resolveInside(FIXTURE_ROOT, pathname.slice('/__test__/'.length))
      : resolveInside(SRC_ROOT, pathname.slice(1));
    try {
      if (!file) throw new Error('outside');
      const body = await fs.readFile(file);
      const type = MIME[path.extname(file)] || 'application/octet-stream';
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
      if (type.startsWith('text/html')) headers['Content-Security-Policy'] = csp;
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    csp,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
