import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, consoleEntries } from '../support/browser.mjs';
import { OVERLAY_PAGE, deliverCapture, readOverlay, drag, commands } from '../support/overlay.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

const W = 1280;
const H = 720;

// Lets a few animation frames pass, so that anything scheduled for them has run.
const nextFrames = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}));

async function openOverlay(viewport = { width: W, height: H }) {
  const opened = await session.open(OVERLAY_PAGE, { viewport });
  await opened.page.waitForFunction(() => window.__fakeHost.listenerCount('init-capture') === 1);
  return opened;
}

test('intake draws the frozen screen at native size and asks for the reveal once, on the frame after drawing', async () => {
  const { page, pageErrors } = await openOverlay();
  await deliverCapture(page, { width: 2560, height: 1440 });
  await nextFrames(page);
  const reveals = await commands(page, 'reveal_overlay');
  assert.equal(reveals.length, 1);
  assert.deepEqual(reveals[0].args, {});
  assert.equal(reveals[0].inAnimationFrame, true);
  assert.deepEqual(reveals[0].background, { width: 2560, height: 1440, pixel: [200, 30, 60, 255] });
  const canvasCss = await page.evaluate(() => {
    const r = document.getElementById('bg-canvas').getBoundingClientRect();
    return [r.width, r.height];
  });
  assert.deepEqual(canvasCss, [W, H]);
  const state = await readOverlay(page);
  assert.equal(state.frameShown, false, 'region mode preselects nothing');
  assert.equal(state.toolbarShown, false);
  assert.deepEqual(pageErrors, []);
});

test('a page hidden with its window asks for the reveal once without waiting for a frame', async () => {
  const { page } = await session.open(OVERLAY_PAGE, {
    beforeLoad: (p) => p.addInitScript(() => {
      Object.defineProperty(document, 'visibilityState', { get: () => 'hidden' });
    }),
  });
  await page.waitForFunction(() => window.__fakeHost.listenerCount('init-capture') === 1);
  await deliverCapture(page, { width: 640, height: 360 });
  await nextFrames(page);
  const reveals = await commands(page, 'reveal_overlay');
  assert.equal(reveals.length, 1);
  assert.deepEqual(reveals[0].background, { width: 640, height: 360, pixel: [200, 30, 60, 255] });
});

test('a capture whose image fails to load logs the failure line and asks for no reveal', async () => {
  const { page, consoleLines } = await openOverlay();
  const failed = page.waitForEvent('console', (msg) => msg.type() === 'error');
  await deliverCapture(page, { dataUrl: 'data:image/png;base64,AAAA', waitForReveal: false });
  await failed;
  await nextFrames(page);
  assert.deepEqual(await commands(page, 'reveal_overlay'), []);
  const errors = (await consoleEntries(consoleLines)).filter((l) => l.type === 'error');
  assert.equal(errors.length, 1);
  assert.equal(errors[0].args[0], 'Failed to load screen capture image:');
});

test('intake resets the selection, tool, popover, editor, toast and save button but keeps the colour and width', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await drag(page, [100, 100], [400, 300]);
  await page.evaluate(() => {
    // The state a previous capture may leave behind.
    for (const b of document.querySelectorAll('.tool-btn[data-tool]')) b.classList.toggle('active', b.dataset.tool === 'pen');
    document.getElementById('color-palette-popover').classList.remove('hidden');
    document.getElementById('text-editor-container').classList.remove('hidden');
    document.getElementById('overlay-toast').classList.remove('hidden');
    document.getElementById('dimmer-rect').setAttribute('fill', 'red');
    const save = document.getElementById('btn-save');
    save.disabled = true;
    save.style.opacity = '0.5';
    save.textContent = 'saving';
    for (const d of document.querySelectorAll('.palette-dot')) d.classList.toggle('selected', d.dataset.color === '#ef4444');
    document.getElementById('active-color-swatch').style.background = '#ef4444';
    for (const s of document.querySelectorAll('.stroke-btn')) s.classList.toggle('active', s.dataset.width === '14');
  });
  const before = await readOverlay(page);
  assert.equal(before.frameShown, true);

  await deliverCapture(page);
  const state = await readOverlay(page);
  assert.equal(state.frameShown, false);
  assert.equal(state.toolbarShown, false);
  assert.deepEqual(state.hole.slice(2), [0, 0]);
  assert.equal(state.popoverOpen, false);
  assert.equal(state.editorOpen, false);
  assert.equal(state.toastShown, false);
  assert.equal(state.dimmerFill, 'rgba(17, 17, 17, 0.50)');
  assert.deepEqual(state.activeTools, ['select']);
  const kept = await page.evaluate(() => {
    const save = document.getElementById('btn-save');
    return {
      saveDisabled: save.disabled,
      saveOpacity: save.style.opacity,
      saveHasIcon: save.querySelector('svg') !== null,
      dot: document.querySelector('.palette-dot.selected').dataset.color,
      swatch: document.getElementById('active-color-swatch').style.background,
      width: document.querySelector('.stroke-btn.active').dataset.width,
    };
  });
  assert.deepEqual(kept, {
    saveDisabled: false, saveOpacity: '', saveHasIcon: true,
    dot: '#ef4444', swatch: 'rgb(239, 68, 68)', width: '14',
  });
});

// drag from (200, 200) by (dx, dy): shown while dragging, kept after the release
const NEW_SELECTIONS = [
  ['5 x 5 is active while dragging, cleared at release', 5, 5, true, false],
  ['4 wide is inactive', 4, 50, false, false],
  ['4 high is inactive', 50, 4, false, false],
  ['9 wide is cleared at release', 9, 50, true, false],
  ['9 high is cleared at release', 50, 9, true, false],
  ['10 x 10 survives', 10, 10, true, true],
  ['dragged up and left spans both points', -120, -80, true, true],
  ['right button selects as well', 60, 40, true, true, 'right'],
];

test('a new selection: 5 x 5 activity while drawing, 10 px minimum at release', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  for (const [name, dx, dy, shownWhileDragging, kept, button = 'left'] of NEW_SELECTIONS) {
    await page.mouse.move(200, 200);
    await page.mouse.down({ button });
    await page.mouse.move(200 + dx, 200 + dy, { steps: 3 });
    const during = await readOverlay(page);
    assert.equal(during.frameShown, shownWhileDragging, `${name}: frame while dragging`);
    assert.equal(during.toolbarShown, shownWhileDragging, `${name}: toolbar while dragging`);
    if (shownWhileDragging) {
      const expected = { x: Math.min(200, 200 + dx), y: Math.min(200, 200 + dy), width: Math.abs(dx), height: Math.abs(dy) };
      assert.deepEqual(during.frame, expected, name);
      assert.deepEqual(during.hole, [expected.x, expected.y, expected.width, expected.height], name);
    } else {
      assert.deepEqual(during.hole.slice(2), [0, 0], `${name}: whole window dimmed`);
    }
    await page.mouse.up({ button });
    const after = await readOverlay(page);
    assert.equal(after.frameShown, kept, `${name}: frame after release`);
    assert.equal(after.toolbarShown, kept, `${name}: toolbar after release`);
    if (kept) assert.equal(after.badge, `${Math.abs(dx)} \u00D7 ${Math.abs(dy)} px`, name);
    // Start the next case from nothing.
    await page.mouse.move(5, 5);
    await page.mouse.down();
    await page.mouse.up();
  }
});

test('window preselection at scale 1.5 and the badge in native pixels', async () => {
  const { page } = await openOverlay({ width: 2560, height: 1440 });
  await deliverCapture(page, {
    mode: 'window', width: 3840, height: 2160, windowBounds: { x: 300, y: 150, width: 1500, height: 900 },
  });
  const state = await readOverlay(page);
  assert.deepEqual(state.frame, { x: 200, y: 100, width: 1000, height: 600 });
  assert.deepEqual(state.hole, [200, 100, 1000, 600]);
  assert.equal(state.badge, '1500 \u00D7 900 px');
  assert.equal(state.toolbarShown, true);
});

// window bounds at scale 1 → the clamped selection
const CLAMPING = [
  ['past the right and bottom edges', { x: 1200, y: 600, width: 500, height: 500 }, { x: 1200, y: 600, width: 80, height: 120 }],
  ['left of the window: width is not reduced by the cut', { x: -50, y: -20, width: 300, height: 200 }, { x: 0, y: 0, width: 300, height: 200 }],
  ['corner past the window: nothing left', { x: 1500, y: 100, width: 300, height: 200 }, null],
];

test('window bounds reaching past the window are clamped into it', async () => {
  const { page } = await openOverlay();
  for (const [name, bounds, expected] of CLAMPING) {
    await deliverCapture(page, { mode: 'window', windowBounds: bounds });
    const state = await readOverlay(page);
    if (expected) {
      assert.equal(state.frameShown, true, name);
      assert.deepEqual(state.frame, expected, name);
    } else {
      assert.equal(state.frameShown, false, name);
      assert.deepEqual(state.hole.slice(2), [0, 0], name);
    }
  }
});

test('full-screen preselection: the whole window, the toolbar inside it 10 px from the right and bottom', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page, { mode: 'fullscreen' });
  const state = await readOverlay(page);
  assert.deepEqual(state.frame, { x: 0, y: 0, width: W, height: H });
  assert.equal(state.badge, `${W} \u00D7 ${H} px`);
  const { left, top, width, height } = state.toolbar;
  assert.equal(left, W - width - 10);
  assert.equal(top, H - height - 10);
  const badgeTop = await page.evaluate(() => document.getElementById('dimension-badge').getBoundingClientRect().top);
  assert.equal(badgeTop, -30, 'the badge lies above the window, out of sight');
});

// selection drawn by a drag → expected toolbar corner, given the toolbar's size w x h
const PLACEMENT = [
  ['below, right-aligned', [300, 100], [900, 400], (w) => [900 - w, 410]],
  ['right edge pulled in to the margin', [700, 100], [1279, 300], (w) => [W - w - 10, 310]],
  ['above when no room below', [300, 500], [900, 700], (w, h) => [900 - w, 500 - h - 10]],
  ['inside along the bottom when no room above either', [300, 20], [900, 700], (w, h) => [900 - w, 700 - h - 10]],
  ['left margin wins for a narrow selection at the left', [0, 100], [100, 300], () => [10, 310]],
];

test('toolbar placement: below, above, inside, margins', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  for (const [name, from, to, expect] of PLACEMENT) {
    await page.mouse.click(5, 5);
    await drag(page, from, to);
    const state = await readOverlay(page);
    assert.equal(state.toolbarShown, true, name);
    const { width: w, height: h } = state.toolbar;
    assert.ok(w > 0 && h > 0, name);
    assert.deepEqual([state.toolbar.left, state.toolbar.top], expect(w, h), name);
  }
});

// Selection 400, 300, 200 x 100; each handle dragged by (+20, +10).
const HANDLES = [
  ['nw', [400, 300], { x: 420, y: 310, width: 180, height: 90 }],
  ['n', [500, 300], { x: 400, y: 310, width: 200, height: 90 }],
  ['ne', [600, 300], { x: 400, y: 310, width: 220, height: 90 }],
  ['e', [600, 350], { x: 400, y: 300, width: 220, height: 100 }],
  ['se', [600, 400], { x: 400, y: 300, width: 220, height: 110 }],
  ['s', [500, 400], { x: 400, y: 300, width: 200, height: 110 }],
  ['sw', [400, 400], { x: 420, y: 300, width: 180, height: 110 }],
  ['w', [400, 350], { x: 420, y: 300, width: 180, height: 100 }],
];

async function selectFresh(page) {
  await page.mouse.click(5, 5);
  await drag(page, [400, 300], [600, 400]);
  assert.deepEqual((await readOverlay(page)).frame, { x: 400, y: 300, width: 200, height: 100 });
}

test('each handle resizes its edges', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  for (const [handle, at, expected] of HANDLES) {
    await selectFresh(page);
    const target = await page.evaluate((h) => {
      const r = document.querySelector(`.handle[data-handle="${h}"]`).getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    }, handle);
    assert.deepEqual(target, at, `${handle} sits on the frame`);
    await drag(page, at, [at[0] + 20, at[1] + 10]);
    const state = await readOverlay(page);
    assert.deepEqual(state.frame, expected, handle);
    assert.equal(state.toolbarShown, true, handle);
  }
});

test('the e handle dragged past the left edge turns the rectangle over', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await selectFresh(page);
  await page.mouse.move(600, 350);
  await page.mouse.down();
  await page.mouse.move(300, 350, { steps: 5 });
  assert.deepEqual((await readOverlay(page)).frame, { x: 300, y: 300, width: 100, height: 100 });
  await page.mouse.move(250, 350, { steps: 2 });
  assert.deepEqual((await readOverlay(page)).frame, { x: 250, y: 300, width: 150, height: 100 });
  await page.mouse.up();
});

test('a resize may leave a selection under 10 px, and a tiny one keeps the toolbar while the frame hides', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await selectFresh(page);
  await drag(page, [600, 350], [407, 350]);
  let state = await readOverlay(page);
  assert.deepEqual(state.frame, { x: 400, y: 300, width: 7, height: 100 });
  assert.equal(state.frameShown, true);
  await selectFresh(page);
  await drag(page, [600, 350], [403, 350]);
  state = await readOverlay(page);
  assert.equal(state.frameShown, false);
  assert.equal(state.toolbarShown, true);
});

test('a move keeps the size and stops flush against the edges', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await selectFresh(page);
  await drag(page, [500, 350], [1279, 719], { steps: 6 });
  let state = await readOverlay(page);
  assert.deepEqual(state.frame, { x: W - 200, y: H - 100, width: 200, height: 100 });
  await drag(page, [W - 100, H - 50], [0, 0], { steps: 6 });
  state = await readOverlay(page);
  assert.deepEqual(state.frame, { x: 0, y: 0, width: 200, height: 100 });
  assert.equal(state.badge, '200 \u00D7 100 px');
});

test('a press outside the toolbar closes the open popover and still starts a selection; inside the toolbar it stays open', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await selectFresh(page);
  const openPopover = () => page.evaluate(() => document.getElementById('color-palette-popover').classList.remove('hidden'));

  await openPopover();
  const undo = await page.evaluate(() => {
    const r = document.getElementById('btn-undo').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  await page.mouse.click(undo[0], undo[1]);
  let state = await readOverlay(page);
  assert.equal(state.popoverOpen, true);
  assert.deepEqual(state.frame, { x: 400, y: 300, width: 200, height: 100 });

  await drag(page, [100, 100], [250, 200]);
  state = await readOverlay(page);
  assert.equal(state.popoverOpen, false);
  assert.deepEqual(state.frame, { x: 100, y: 100, width: 150, height: 100 });

  await openPopover();
  await drag(page, [150, 150], [170, 160]);
  state = await readOverlay(page);
  assert.equal(state.popoverOpen, false);
  assert.deepEqual(state.frame, { x: 120, y: 110, width: 150, height: 100 }, 'the same press moved the selection');
});

test('a press while the text editor is open only ends the editor', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await selectFresh(page);
  await page.evaluate(() => document.getElementById('text-editor-container').classList.remove('hidden'));
  await drag(page, [100, 100], [250, 200]);
  const state = await readOverlay(page);
  assert.equal(state.editorOpen, false);
  assert.deepEqual(state.frame, { x: 400, y: 300, width: 200, height: 100 });
});

// A press cut short by the close (Escape) or by the next capture: its release never
// reaches the page, yet the next capture must not go on with it. The button stays
// down in the browser, so the moves below still report it held.
// name, whether a selection is drawn first, press, move
const INTERRUPTED_PRESSES = [
  ['a new selection', false, [100, 100], [300, 250]],
  ['a handle resize', true, [600, 400], [650, 450]],
  ['a move', true, [500, 350], [550, 380]],
];

test('a press interrupted by the close or by a new capture does not come back in the next capture', async () => {
  for (const interruption of ['Escape', 'capture']) {
    for (const [name, selectFirst, press, to] of INTERRUPTED_PRESSES) {
      const what = `${name}, ${interruption}`;
      const { page, context } = await openOverlay();
      await deliverCapture(page);
      if (selectFirst) await selectFresh(page);
      await page.mouse.move(press[0], press[1]);
      await page.mouse.down();
      await page.mouse.move(to[0], to[1], { steps: 2 });
      if (interruption === 'Escape') {
        await page.keyboard.press('Escape');
        assert.equal((await commands(page, 'close_overlay')).length, 1, what);
      }
      await deliverCapture(page);
      await page.mouse.move(900, 600, { steps: 3 });
      const state = await readOverlay(page);
      assert.equal(state.frameShown, false, what);
      assert.equal(state.toolbarShown, false, what);
      await page.mouse.up();
      assert.equal((await readOverlay(page)).frameShown, false, what);
      await context.close();
    }
  }
});

test('a move with no button held ends the press as its release would', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  await page.mouse.move(100, 100);
  await page.mouse.down();
  await page.mouse.move(300, 250, { steps: 2 });
  // The release went to another window: the next move reports no button.
  const moveWithoutButton = (x, y) => page.evaluate(([cx, cy]) => {
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: cx, clientY: cy, buttons: 0, bubbles: true }));
  }, [x, y]);
  await moveWithoutButton(700, 500);
  await moveWithoutButton(800, 600);
  const state = await readOverlay(page);
  assert.deepEqual(state.frame, { x: 100, y: 100, width: 200, height: 150 });
  assert.equal(state.toolbarShown, true);
  await page.mouse.up();
});

// Selections touching the window's bottom put the toolbar above them; the popover
// goes above the toolbar where it fits, else below it, never off the window.
const POPOVER_PLACES = [
  ['top at 60', 60, 'below'],
  ['top at 120', 120, 'below'],
  ['top at 185', 185, 'below'],
  ['top at 400', 400, 'above'],
];

test('the colour popover opens above the toolbar where it fits and below it otherwise', async () => {
  const { page } = await openOverlay();
  await deliverCapture(page);
  for (const [name, top, side] of POPOVER_PLACES) {
    await page.mouse.click(5, 5);
    await drag(page, [300, top], [900, H]);
    await page.click('#color-picker-trigger');
    const place = await page.evaluate(() => {
      const p = document.getElementById('color-palette-popover').getBoundingClientRect();
      const toolbar = document.getElementById('floating-toolbar');
      const t = toolbar.getBoundingClientRect();
      // The popover is placed against the toolbar's inner (padding) edges.
      const border = toolbar.clientTop;
      return { top: p.top, bottom: p.bottom, toolbarTop: t.top + border, toolbarBottom: t.bottom - border };
    });
    assert.ok(place.top >= 0 && place.bottom <= H, `${name}: on screen ${JSON.stringify(place)}`);
    if (side === 'above') assert.equal(place.bottom, place.toolbarTop - 8, name);
    else assert.equal(place.top, place.toolbarBottom + 8, name);
    await page.click('#color-picker-trigger');
  }
});
