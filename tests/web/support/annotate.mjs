// Helpers for the overlay's annotation and action tests: a gradient capture whose
// every pixel tells its position, the module state read back from the page, the
// toolbar driven by clicks, and exported images decoded in the page.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { OVERLAY_PAGE, deliverCapture } from './overlay.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_AUDIO = fs.readFileSync(path.join(here, 'fakeAudio.js'), 'utf8');

// Records every canvas encode (type, quality and whether a quality was passed at all).
const RECORD_ENCODES = `(() => {
  const encodes = [];
  window.__encodes = encodes;
  const original = HTMLCanvasElement.prototype.toDataURL;
  HTMLCanvasElement.prototype.toDataURL = function (...args) {
    encodes.push({ type: args[0], quality: args[1], argCount: args.length, width: this.width, height: this.height });
    return original.apply(this, args);
  };
})();`;

// A fake clock paused at a fixed instant, so that delays run only when a test says so.
export const CLOCK_START = 1_000_000;

export async function openOverlay(session, { viewport = { width: 1280, height: 720 } } = {}) {
  const opened = await session.open(OVERLAY_PAGE, {
    viewport,
    beforeLoad: async (page) => {
      await page.addInitScript({ content: FAKE_AUDIO });
      await page.addInitScript({ content: RECORD_ENCODES });
    },
  });
  await opened.page.waitForFunction(() => window.__fakeHost.listenerCount('init-capture') === 1);
  return opened;
}

// The fake clock, installed once the page has loaded: the capture's image load and
// reveal run on real time before, every action's delay on the paused clock after.
export async function pauseClock(page) {
  await page.clock.install({ time: CLOCK_START });
  await page.clock.pauseAt(CLOCK_START + 1000);
}

// Pixel (x, y) of the capture is rgb(x % 256, y % 256, 100); an optional
// transparent rectangle lets a test see what lies under the screen pixels.
export async function deliverGradient(page, { width, height, transparent = null, mode = 'region', windowBounds = null, config } = {}) {
  const dataUrl = await page.evaluate(({ width, height, transparent }) => {
    const canvas = document.createElement('canvas');
    canvas.width = width || window.innerWidth;
    canvas.height = height || window.innerHeight;
    const ctx = canvas.getContext('2d');
    const image = ctx.createImageData(canvas.width, canvas.height);
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        const i = (y * canvas.width + x) * 4;
        image.data[i] = x % 256;
        image.data[i + 1] = y % 256;
        image.data[i + 2] = 100;
        image.data[i + 3] = 255;
      }
    }
    ctx.putImageData(image, 0, 0);
    if (transparent) ctx.clearRect(transparent.x, transparent.y, transparent.width, transparent.height);
    return canvas.toDataURL('image/png');
  }, { width, height, transparent });
  await page.evaluate(() => {
    window.__encodes.length = 0;
    // As a close leaves it, so that the wait below sees this capture's image.
    document.getElementById('bg-canvas').width = 1;
  });
  const options = { mode, windowBounds, dataUrl, width, height, waitForReveal: false };
  if (config !== undefined) options.config = config;
  await deliverCapture(page, options);
  // The drawn background tells that the image has loaded (the reveal waits for a
  // frame, which a paused clock never gives).
  await page.waitForFunction(({ w, h }) => {
    const canvas = document.getElementById('bg-canvas');
    return canvas.width === (w || window.innerWidth) && canvas.height === (h || window.innerHeight);
  }, { w: width, h: height });
}

// Replaces a bridge method with one that records its arguments and answers only
// when the test calls release(page, method, value).
export function hold(page, method) {
  return page.evaluate((name) => {
    window.__held = window.__held || {};
    const held = { calls: [], resolve: null };
    window.__held[name] = held;
    window.pictornOverlay[name] = (...args) => {
      held.calls.push(JSON.parse(JSON.stringify(args)));
      return new Promise((resolve) => { held.resolve = resolve; });
    };
  }, method);
}

export const heldCalls = (page, method) => page.evaluate((name) => window.__held[name].calls, method);

export async function release(page, method, value) {
  await page.evaluate(({ name, value }) => window.__held[name].resolve(value), { name: method, value });
  // Let the awaiting action run on.
  await page.evaluate(() => new Promise((resolve) => queueMicrotask(resolve)));
}

export function annotationState(page) {
  return page.evaluate(() => import('/overlay/annotations.js')
    .then((m) => JSON.parse(JSON.stringify(m.annotationState))));
}

export const chooseTool = (page, tool) => page.click(`.tool-btn[data-tool="${tool}"]`);

async function withPopover(page, action) {
  const open = await page.evaluate(() => !document.getElementById('color-palette-popover').classList.contains('hidden'));
  if (!open) await page.click('#color-picker-trigger');
  await action();
}

export const chooseColor = (page, color) => withPopover(page, () => page.click(`.palette-dot[data-color="${color}"]`));
export const chooseWidth = (page, width) => withPopover(page, () => page.click(`.stroke-btn[data-width="${width}"]`));

// Pixels of the live annotation canvas, at CSS pixels relative to the selection.
export function canvasPixels(page, points) {
  return page.evaluate((pts) => {
    const canvas = document.getElementById('annotation-canvas');
    const ctx = canvas.getContext('2d');
    return pts.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
  }, points);
}

// Size and pixels of an image data URL, decoded in the page.
export function decodeImage(page, dataUrl, points = []) {
  return page.evaluate(async ({ dataUrl, points }) => {
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const pixels = points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
    return { width: img.naturalWidth, height: img.naturalHeight, pixels, type: dataUrl.slice(5, dataUrl.indexOf(';')) };
  }, { dataUrl, points });
}

export function toast(page) {
  return page.evaluate(() => {
    const box = document.getElementById('overlay-toast');
    return box.classList.contains('hidden') ? null : document.getElementById('toast-message').textContent;
  });
}

export function soundsPlayed(page) {
  // Each shutter sound makes one master gain set to volume x 0.7.
  return page.evaluate(() => window.__audio.nodes
    .filter((n) => n.kind === 'gain' && n.connectedTo === 'destination')
    .map((n) => n.gainEvents[0][1]));
}

export const calls = (page) => page.evaluate(() => window.__fakeHost.calls.map((c) => ({ cmd: c.cmd, args: c.args })));
