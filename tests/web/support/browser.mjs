// Debian's Chromium, headless, driven by playwright-core.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_HOST = fs.readFileSync(path.join(here, 'fakeHost.js'), 'utf8');
const CHROMIUM = process.env.PICTORN_CHROMIUM || '/usr/bin/chromium';

function chromiumArgs() {
  const args = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

// One browser and one server per test file.
export async function startSession() {
  const server = await startServer();
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: chromiumArgs() });
  return {
    server,
    browser,
    // A fresh page; `host: false` leaves the page without any page API.
    async open(pagePath, { host = true, viewport = { width: 1280, height: 720 }, beforeLoad } = {}) {
      const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
      const page = await context.newPage();
      const consoleLines = [];
      page.on('console', (msg) => consoleLines.push(msg));
      const pageErrors = [];
      page.on('pageerror', (error) => pageErrors.push(error));
      if (host) await page.addInitScript({ content: FAKE_HOST });
      if (beforeLoad) await beforeLoad(page);
      await page.goto(server.origin + pagePath);
      return { page, context, consoleLines, pageErrors };
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

export async function consoleEntries(lines) {
  return Promise.all(lines.map(async (msg) => ({
    type: msg.type(),
    text: msg.text(),
    args: await Promise.all(msg.args().map((arg) => arg.jsonValue().catch(() => undefined))),
  })));
}
