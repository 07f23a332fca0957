// Helpers for the overlay page: deliver a capture through the fake page API
// and read the selection, the veil and the toolbar back from the page.

export const OVERLAY_PAGE = '/overlay/overlay.html';

// Makes a PNG of the given size in the page (top-left pixel rgb(200, 30, 60))
// and emits init-capture with it; resolves once the reveal has been requested
// (or, with waitForReveal false, right after the emit).
export async function deliverCapture(page, {
  mode = 'region', width, height, windowBounds = null, config = { general: { playShutterSound: true } },
  dataUrl, waitForReveal = true,
} = {}) {
  await page.evaluate(({ mode, width, height, windowBounds, config, dataUrl }) => {
    let url = dataUrl;
    if (url === undefined) {
      const canvas = document.createElement('canvas');
      canvas.width = width || window.innerWidth;
      canvas.height = height || window.innerHeight;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = 'rgb(40, 120, 220)';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.fillStyle = 'rgb(200, 30, 60)';
      ctx.fillRect(0, 0, 4, 4);
      url = canvas.toDataURL('image/png');
    }
    window.__fakeHost.emit('init-capture', {
      captureData: { mode, captureDataUrl: url, width, height, latencyMs: 5, windowBounds },
      config,
    });
  }, { mode, width, height, windowBounds, config, dataUrl });
  if (waitForReveal) {
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'reveal_overlay'));
  }
}

export function readOverlay(page) {
  return page.evaluate(() => {
    const px = (v) => (v === '' ? null : parseFloat(v));
    const box = document.getElementById('selection-box');
    const toolbar = document.getElementById('floating-toolbar');
    const mask = document.getElementById('mask-rect');
    return {
      frameShown: !box.classList.contains('hidden'),
      frame: { x: px(box.style.left), y: px(box.style.top), width: px(box.style.width), height: px(box.style.height) },
      hole: ['x', 'y', 'width', 'height'].map((a) => Number(mask.getAttribute(a))),
      badge: document.getElementById('badge-dimensions').textContent,
      toolbarShown: !toolbar.classList.contains('hidden'),
      toolbar: { left: px(toolbar.style.left), top: px(toolbar.style.top), width: toolbar.offsetWidth, height: toolbar.offsetHeight },
      popoverOpen: !document.getElementById('color-palette-popover').classList.contains('hidden'),
      editorOpen: !document.getElementById('text-editor-container').classList.contains('hidden'),
      toastShown: !document.getElementById('overlay-toast').classList.contains('hidden'),
      dimmerFill: document.getElementById('dimmer-rect').getAttribute('fill'),
      activeTools: [...document.querySelectorAll('.tool-btn.active')].map((b) => b.dataset.tool || b.id),
    };
  });
}

export async function drag(page, from, to, { button = 'left', steps = 4 } = {}) {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down({ button });
  await page.mouse.move(to[0], to[1], { steps });
  await page.mouse.up({ button });
}

export function commands(page, name) {
  return page.evaluate((n) => window.__fakeHost.calls.filter((c) => c.cmd === n), name);
}
