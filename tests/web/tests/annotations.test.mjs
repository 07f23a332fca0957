import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from '../support/browser.mjs';
import { drag, commands } from '../support/overlay.mjs';
import {
  openOverlay, deliverGradient, annotationState, chooseTool, chooseColor, chooseWidth, canvasPixels,
} from '../support/annotate.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

// Every test works in the selection 100, 100, 400 x 300 over the gradient capture,
// whose pixel (x, y) is rgb(x % 256, y % 256, 100).
const SEL = { x: 100, y: 100 };
const RED = [239, 68, 68, 255];
const CLEAR = [0, 0, 0, 0];
const screenAt = (x, y) => [x % 256, y % 256, 100, 255];

async function freshCapture(page) {
  await deliverGradient(page);
  await drag(page, [100, 100], [500, 400]);
}

// Press, one pointer move per listed point, release; points relative to the selection.
async function stroke(page, press, moves = []) {
  await page.mouse.move(SEL.x + press[0], SEL.y + press[1]);
  await page.mouse.down();
  for (const [x, y] of moves) await page.mouse.move(SEL.x + x, SEL.y + y, { steps: 1 });
  await page.mouse.up();
}

// tool, width, press, moves, probes drawn in red, probes left clear
const DRAG_TOOLS = [
  ['pen', 2, [20, 20], [[60, 20], [60, 60]], [[40, 20], [60, 40]], [[40, 40], [20, 60]]],
  ['line', 8, [20, 20], [[40, 50], [100, 20]], [[60, 20], [98, 22]], [[40, 50], [60, 40]]],
  ['arrow', 4, [20, 100], [[70, 140], [120, 100]], [[70, 100], [116, 100]], [[70, 140], [125, 100]]],
  ['rect', 4, [120, 80], [[200, 200], [20, 20]], [[70, 20], [120, 50], [20, 50]], [[70, 50], [200, 200]]],
  ['ellipse', 8, [20, 20], [[120, 80]], [[20, 50], [70, 20], [120, 50]], [[70, 50], [24, 24]]],
];

test('each drag tool records its press, every move and its colour and width, and draws from them', async () => {
  const { page, pageErrors } = await openOverlay(session);
  for (const [tool, width, press, moves, drawn, clear] of DRAG_TOOLS) {
    await freshCapture(page);
    await chooseTool(page, tool);
    await chooseColor(page, '#ef4444');
    await chooseWidth(page, String(width));
    await stroke(page, press, moves);
    const state = await annotationState(page);
    assert.deepEqual(state.annotations, [{
      tool, color: '#ef4444', width, startX: press[0], startY: press[1],
      points: [press, ...moves].map(([x, y]) => ({ x, y })),
    }], tool);
    assert.deepEqual(state.redoStack, [], tool);
    assert.equal(state.isDrawingAnnotation, false, tool);
    assert.equal(state.currentAnnotation, null, tool);
    for (const [i, pixel] of (await canvasPixels(page, drawn)).entries()) assert.deepEqual(pixel, RED, `${tool} draws at ${drawn[i]}`);
    for (const [i, pixel] of (await canvasPixels(page, clear)).entries()) assert.deepEqual(pixel, CLEAR, `${tool} leaves ${clear[i]}`);
  }
  assert.deepEqual(pageErrors, []);
});

test('the live preview shows the stroke being drawn over the committed ones, and only the release commits it', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'line');
  await chooseColor(page, '#ef4444');
  await stroke(page, [20, 20], [[100, 20]]);
  await page.mouse.move(SEL.x + 20, SEL.y + 60);
  await page.mouse.down();
  await page.mouse.move(SEL.x + 100, SEL.y + 60, { steps: 1 });
  let state = await annotationState(page);
  assert.equal(state.annotations.length, 1);
  assert.equal(state.isDrawingAnnotation, true);
  assert.deepEqual(await canvasPixels(page, [[60, 20], [60, 60]]), [RED, RED]);
  await page.mouse.up();
  state = await annotationState(page);
  assert.equal(state.annotations.length, 2);
  assert.equal(state.isDrawingAnnotation, false);
});

test('the blur samples one frozen-screen pixel at each 8 px block centre', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'blur');
  await stroke(page, [20, 20], [[38, 29]]);
  // Blocks 8 x 8, 8 x 8, 2 x 8, then 8 x 1, 8 x 1, 2 x 1 along the bottom.
  const probes = [[20, 20], [27, 27], [28, 20], [35, 27], [37, 20], [20, 28], [37, 28], [40, 20], [20, 30]];
  const abs = (x, y) => screenAt(SEL.x + x, SEL.y + y);
  assert.deepEqual(await canvasPixels(page, probes), [
    abs(24, 24), abs(24, 24), abs(32, 24), abs(32, 24), abs(37, 24), abs(24, 28), abs(37, 28), CLEAR, CLEAR,
  ]);
});

test('on a screen of scale 2 each blur block samples the native pixel at its centre', async () => {
  const { page } = await openOverlay(session, { viewport: { width: 640, height: 360 } });
  await deliverGradient(page, { width: 1280, height: 720 });
  await drag(page, [100, 100], [500, 300]);
  await chooseTool(page, 'blur');
  await stroke(page, [10, 10], [[30, 26]]);
  // Native region 220, 220, 40 x 32; blocks 8, 8, 4 px wide and 8, 8 high.
  assert.deepEqual(await canvasPixels(page, [[10, 10], [27, 20], [31, 20]]), [screenAt(228, 228), screenAt(256, 244), CLEAR]);
});

test('a blur hides earlier annotations beneath it and samples wherever the selection now lies', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseColor(page, '#ef4444');
  await chooseTool(page, 'rect');
  await stroke(page, [20, 20], [[120, 80]]);
  await chooseTool(page, 'blur');
  await stroke(page, [10, 10], [[50, 90]]);
  const [hidden, kept] = await canvasPixels(page, [[20, 50], [120, 50]]);
  assert.deepEqual(hidden, screenAt(SEL.x + 10 + 12, SEL.y + 10 + 44), 'the rectangle is hidden under the blur');
  assert.deepEqual(kept, RED, 'outside the blur the rectangle shows');

  // Move the selection by (+40, +20); the next redraw samples the new place.
  await chooseTool(page, 'select');
  await drag(page, [300, 300], [340, 320], { steps: 2 });
  await page.click('#btn-undo');
  await page.click('#btn-redo');
  const [moved] = await canvasPixels(page, [[20, 50]]);
  assert.deepEqual(moved, screenAt(140 + 10 + 12, 120 + 10 + 44));
});

// Records whose drawing is empty or degenerate: what shows around the press point (40, 40)
const DEGENERATE = [
  ['a pen press without movement draws nothing', 'pen', [], [], [[40, 40], [41, 40]], 1],
  ['an arrow released where it was pressed draws its head alone, pointing right', 'arrow', [],
    [[33, 41], [33, 38]], [[46, 41], [46, 38]], 1],
  ['an ellipse released where it was pressed is a circle of radius 1 at the stroke width', 'ellipse', [],
    [[40, 40], [41, 41]], [[44, 40], [35, 40]], 1],
  ['a blur under 2 px wide draws nothing', 'blur', [[41, 80]], [], [[40, 40], [40, 60]], 1],
  ['a blur under 2 px high draws nothing', 'blur', [[80, 41]], [], [[40, 40], [60, 40]], 1],
];

test('degenerate drags still commit one record each and take one undo step', async () => {
  const { page } = await openOverlay(session);
  for (const [name, tool, moves, drawn, clear, count] of DEGENERATE) {
    await freshCapture(page);
    await chooseColor(page, '#ef4444');
    await chooseTool(page, tool);
    await stroke(page, [40, 40], moves);
    let state = await annotationState(page);
    assert.equal(state.annotations.length, count, name);
    for (const pixel of await canvasPixels(page, drawn)) assert.deepEqual(pixel, RED, name);
    for (const pixel of await canvasPixels(page, clear)) assert.deepEqual(pixel, CLEAR, name);
    await page.click('#btn-undo');
    state = await annotationState(page);
    assert.deepEqual([state.annotations.length, state.redoStack.length], [0, 1], name);
    assert.deepEqual(await canvasPixels(page, drawn), drawn.map(() => CLEAR), `${name}: undone`);
  }
});

test('strokes dragged past the selection keep their points; the canvas cuts them at its edge', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'pen');
  await stroke(page, [50, 50], [[-60, 50], [-60, 350]]);
  const state = await annotationState(page);
  assert.deepEqual(state.annotations[0].points, [{ x: 50, y: 50 }, { x: -60, y: 50 }, { x: -60, y: 350 }]);
  assert.deepEqual((await canvasPixels(page, [[2, 50]]))[0], [255, 212, 0, 255], 'drawn up to the edge');
});

test('numbered markers count from the markers present; an undone number is given again', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'number');
  for (const x of [30, 80, 130]) await stroke(page, [x, 40]);
  let state = await annotationState(page);
  assert.deepEqual(state.annotations, [30, 80, 130].map((x, i) => ({ tool: 'number', number: i + 1, color: '#ffd400', x, y: 40 })));
  assert.equal(state.isDrawingAnnotation, false, 'a marker has no drag');
  await page.keyboard.press('Control+z');
  await chooseColor(page, '#f97316');
  await stroke(page, [200, 40]);
  state = await annotationState(page);
  assert.deepEqual(state.annotations.map((r) => [r.number, r.color]), [[1, '#ffd400'], [2, '#ffd400'], [3, '#f97316']]);
  assert.deepEqual(state.redoStack, [], 'a new marker empties the redo stack');
  assert.deepEqual((await canvasPixels(page, [[200, 28]]))[0], [249, 115, 22, 255], 'a filled circle of radius 14');
  assert.deepEqual((await canvasPixels(page, [[200, 24]]))[0], CLEAR);

  // A new capture starts again at 1.
  await freshCapture(page);
  await chooseTool(page, 'number');
  await stroke(page, [30, 40]);
  assert.equal((await annotationState(page)).annotations[0].number, 1);
});

// renderAnnotation on a recording context: the calls each record makes
async function renderCalls(page, record) {
  return page.evaluate(async (rec) => {
    const { renderAnnotation } = await import('/overlay/annotations.js');
    const calls = [];
    const state = {};
    const ctx = new Proxy(state, {
      get(target, prop) {
        if (prop in target) return target[prop];
        return (...args) => {
          const entry = [prop, ...args.map((a) => (typeof a === 'number' ? Math.round(a * 1000) / 1000 : a))];
          if (prop === 'fillText') entry.push({ fillStyle: target.fillStyle, font: target.font, baseline: target.textBaseline, align: target.textAlign });
          calls.push(entry);
        };
      },
      set(target, prop, value) { target[prop] = value; calls.push(['set', prop, value]); return true; },
    });
    renderAnnotation(rec, ctx);
    return calls;
  }, record);
}

const only = (calls, name) => calls.filter((c) => c[0] === name).map((c) => c.slice(1));
const sets = (calls) => Object.fromEntries(calls.filter((c) => c[0] === 'set').map((c) => [c[1], c[2]]));
const dragRecord = (tool, width, start, last) => ({
  tool, color: '#007aff', width, startX: start[0], startY: start[1], points: [{ x: start[0], y: start[1] }, { x: last[0], y: last[1] }],
});
const markerText = (color) => ({ tool: 'number', number: 7, color, x: 50, y: 60 });
const NUMBER_FONT = { font: 'bold 12px sans-serif', baseline: 'middle', align: 'center' };
const TEXT_FONT = '600 16px -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
const cos30 = Math.round(Math.cos(Math.PI / 6) * 35 * 1000) / 1000;

const RENDERING = [
  ['a marker in #f97316 has a white number', markerText('#f97316'),
    (c) => assert.deepEqual(only(c, 'fillText'), [['7', 50, 60, { fillStyle: '#ffffff', ...NUMBER_FONT }]])],
  ['a marker in #ffd400 has a #111111 number', markerText('#ffd400'),
    (c) => assert.deepEqual(only(c, 'fillText')[0][3].fillStyle, '#111111')],
  ['light colours compare lower-cased, #f59e0b among them', markerText('#F59E0B'),
    (c) => assert.deepEqual(only(c, 'fillText')[0][3].fillStyle, '#111111')],
  ['a marker is a filled circle of radius 14 at line width 4', markerText('#007aff'), (c) => {
    assert.deepEqual(only(c, 'arc'), [[50, 60, 14, 0, Math.round(2 * Math.PI * 1000) / 1000]]);
    assert.equal(sets(c).lineWidth, 4);
  }],
  ['a text of two lines draws the second 20 px below the first, from its top-left corner',
    { tool: 'text', text: 'one\ntwo', color: '#ffffff', x: 30, y: 40, size: 16 },
    (c) => assert.deepEqual(only(c, 'fillText'), [
      ['one', 30, 40, { fillStyle: '#ffffff', font: TEXT_FONT, baseline: 'top', align: 'left' }],
      ['two', 30, 60, { fillStyle: '#ffffff', font: TEXT_FONT, baseline: 'top', align: 'left' }],
    ])],
  ['width 14 gives an arrow head of 35 px, 30 degrees off each side of the shaft', dragRecord('arrow', 14, [0, 50], [100, 50]), (c) => {
    assert.deepEqual(only(c, 'lineTo'), [[100, 50], [Math.round((100 - cos30) * 1000) / 1000, 67.5], [Math.round((100 - cos30) * 1000) / 1000, 32.5]]);
    assert.equal(only(c, 'fill').length, 1);
  }],
  ['a rectangle dragged up and left spans the press point and the last point', dragRecord('rect', 4, [90, 80], [30, 20]),
    (c) => assert.deepEqual(only(c, 'strokeRect'), [[30, 20, 60, 60]])],
  ['a flat ellipse keeps a radius of at least 1', dragRecord('ellipse', 4, [10, 10], [50, 10]),
    (c) => assert.deepEqual(only(c, 'ellipse'), [[30, 10, 20, 1, 0, 0, Math.round(2 * Math.PI * 1000) / 1000]])],
  ['stroke and fill take the colour, caps and joins are round, state saved and restored', dragRecord('line', 8, [0, 0], [10, 10]), (c) => {
    assert.deepEqual(sets(c), { strokeStyle: '#007aff', fillStyle: '#007aff', lineWidth: 8, lineCap: 'round', lineJoin: 'round' });
    assert.deepEqual([c[0][0], c[c.length - 1][0]], ['save', 'restore']);
  }],
  ['an unknown tool draws nothing', { tool: 'select', color: '#fff', x: 1, y: 1 }, (c) => assert.deepEqual(c, [])],
];

test('renderAnnotation draws each kind of record by its rule', async () => {
  const { page } = await openOverlay(session);
  for (const [name, record, check] of RENDERING) {
    const calls = await renderCalls(page, record);
    try { check(calls); } catch (error) { error.message = `${name}: ${error.message}`; throw error; }
  }
});

async function openEditorAt(page, x, y) {
  await chooseTool(page, 'text');
  await page.mouse.click(SEL.x + x, SEL.y + y);
  await page.waitForFunction(() => document.activeElement === document.getElementById('text-annotation-input'));
}

function editor(page) {
  return page.evaluate(() => {
    const box = document.getElementById('text-editor-container');
    const input = document.getElementById('text-annotation-input');
    return {
      open: !box.classList.contains('hidden'),
      left: box.style.left, top: box.style.top,
      height: input.style.height, color: input.style.color, value: input.value,
    };
  });
}

test('text: the editor opens at the press in the current colour, Shift+Enter breaks lines, Enter commits the trimmed text', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseColor(page, '#ef4444');
  await openEditorAt(page, 50, 60);
  assert.deepEqual(await editor(page), { open: true, left: '150px', top: '160px', height: '34px', color: 'rgb(239, 68, 68)', value: '' });
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('  first');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('second  ');
  await page.keyboard.press('Shift+Enter');
  const grown = parseFloat((await editor(page)).height);
  assert.ok(grown > 34 && grown <= 160, `grows line by line: ${grown}`);
  await page.keyboard.press('Enter');
  const state = await annotationState(page);
  assert.deepEqual(state.annotations, [{ tool: 'text', text: 'first\nsecond', color: '#ef4444', x: 58, y: 66, size: 16 }]);
  assert.equal(state.currentTextTarget, null);
  assert.deepEqual(await editor(page), { open: false, left: '150px', top: '160px', height: '', color: 'rgb(239, 68, 68)', value: '' });
  assert.deepEqual(await commands(page, 'copy_to_clipboard'), [], 'Enter in the editor does not copy');
});

test('text: the editor grows up to 160 px; white space commits nothing; Escape discards; a composition keeps its keys', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await openEditorAt(page, 50, 60);
  for (let i = 0; i < 12; i++) await page.keyboard.press('Shift+Enter');
  assert.equal((await editor(page)).height, '160px');
  await page.keyboard.type('   ');
  await page.keyboard.press('Enter');
  assert.equal((await editor(page)).open, false);
  assert.deepEqual((await annotationState(page)).annotations, []);

  await openEditorAt(page, 50, 60);
  await page.keyboard.type('gone');
  const composing = await page.evaluate(() => ['Enter', 'Escape'].map((key) => {
    const event = new KeyboardEvent('keydown', { key, isComposing: true, bubbles: true, cancelable: true });
    document.getElementById('text-annotation-input').dispatchEvent(event);
    return event.defaultPrevented;
  }));
  assert.deepEqual(composing, [false, false], 'keys of an input-method composition are left to it');
  assert.equal((await editor(page)).open, true);
  await page.keyboard.press('Escape');
  assert.equal((await editor(page)).open, false);
  assert.deepEqual((await annotationState(page)).annotations, []);
  assert.deepEqual(await commands(page, 'close_overlay'), [], 'Escape in the editor does not close');
});

// press point relative to the selection, selection drawn from..to → editor box corner, record corner
const EDITOR_PLACES = [
  ['near the right edge the box moves left, the text does not', [900, 100], [1270, 400], [300, 50], ['1090px', '150px'], [308, 56]],
  ['near the bottom edge the box moves up', [100, 400], [500, 715], [50, 300], ['150px', '670px'], [58, 306]],
];

test('text near the window edges: the box is shifted to fit, the text still starts 8 px right of and 6 px below the press', async () => {
  const { page } = await openOverlay(session);
  for (const [name, from, to, at, box, corner] of EDITOR_PLACES) {
    await deliverGradient(page);
    await drag(page, from, to);
    await chooseTool(page, 'text');
    await page.mouse.click(from[0] + at[0], from[1] + at[1]);
    await page.waitForFunction(() => document.activeElement === document.getElementById('text-annotation-input'));
    const shown = await editor(page);
    assert.deepEqual([shown.left, shown.top], box, name);
    await page.keyboard.type('x');
    await page.keyboard.press('Enter');
    const [record] = (await annotationState(page)).annotations;
    assert.deepEqual([record.x, record.y], corner, name);
  }
});

test('text: the palette, widths, undo and redo leave the editor open and typing; the colour chosen colours the text; a tool click commits', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await openEditorAt(page, 50, 60);
  await page.keyboard.type('Hello ');
  await chooseColor(page, '#ef4444');
  await page.keyboard.type('wor');
  await chooseWidth(page, '8');
  await page.keyboard.type('l');
  await page.click('#btn-undo');
  await page.click('#btn-redo');
  await page.keyboard.type('d');
  assert.equal((await editor(page)).value, 'Hello world');
  await page.keyboard.press('Enter');
  let state = await annotationState(page);
  assert.deepEqual(state.annotations, [{ tool: 'text', text: 'Hello world', color: '#ef4444', x: 58, y: 66, size: 16 }]);
  assert.equal(state.activeTool, 'text', 'no letter reached the tool keys');
  assert.deepEqual(await commands(page, 'copy_to_clipboard'), [], 'Enter went to the editor');

  await openEditorAt(page, 150, 60);
  await page.keyboard.type('note');
  await chooseTool(page, 'pen');
  state = await annotationState(page);
  assert.deepEqual(state.annotations[1], { tool: 'text', text: 'note', color: '#ef4444', x: 158, y: 66, size: 16 });
  assert.equal(state.activeTool, 'pen');
  assert.equal((await editor(page)).open, false);
});

// ways to close an editor that has the keyboard: keys typed into it first, then the closing step
const EDITOR_CLOSES = [
  ['Enter', 'one', (page) => page.keyboard.press('Enter')],
  ['Enter on an empty text', '', (page) => page.keyboard.press('Enter')],
  ['Escape', 'gone', (page) => page.keyboard.press('Escape')],
  ['a tool button', 'one', (page) => chooseTool(page, 'line')],
];

test('text: an editor closed while it has the keyboard gives it back, so tool letters choose tools and never reach a later text', async () => {
  const { page } = await openOverlay(session);
  for (const [name, typed, close] of EDITOR_CLOSES) {
    await freshCapture(page);
    await openEditorAt(page, 50, 60);
    await page.keyboard.type(typed);
    await close(page);
    const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
    assert.notEqual(focused, 'text-annotation-input', `${name}: the closed editor keeps the keyboard`);
    for (const letter of 'rot') await page.keyboard.press(letter);
    assert.equal((await annotationState(page)).activeTool, 'text', `${name}: the letters chose the tools`);
    await page.mouse.click(SEL.x + 150, SEL.y + 160);
    await page.waitForFunction(() => document.activeElement === document.getElementById('text-annotation-input'));
    assert.equal((await editor(page)).value, '', `${name}: the new editor opens empty`);
    await page.keyboard.type('two');
    await page.keyboard.press('Enter');
    const texts = (await annotationState(page)).annotations.filter((r) => r.tool === 'text').map((r) => r.text);
    assert.equal(texts[texts.length - 1], 'two', name);
  }
});

test('colour and width: a dot moves the mark, fills the swatch and closes the popover; a width keeps it open; drawn records keep theirs', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'rect');
  await stroke(page, [20, 20], [[60, 60]]);
  const popoverOpen = () => page.evaluate(() => !document.getElementById('color-palette-popover').classList.contains('hidden'));
  await page.click('#color-picker-trigger');
  assert.equal(await popoverOpen(), true);
  await page.click('#color-picker-trigger');
  assert.equal(await popoverOpen(), false, 'a second click closes it');
  await chooseWidth(page, '14');
  assert.equal(await popoverOpen(), true, 'a width choice leaves it open');
  await page.click('.palette-dot[data-color="#8a2be2"]');
  assert.equal(await popoverOpen(), false);
  const marks = await page.evaluate(() => ({
    dots: [...document.querySelectorAll('.palette-dot.selected')].map((d) => d.dataset.color),
    widths: [...document.querySelectorAll('.stroke-btn.active')].map((b) => b.dataset.width),
    swatch: document.getElementById('active-color-swatch').style.background,
  }));
  assert.deepEqual(marks, { dots: ['#8a2be2'], widths: ['14'], swatch: 'rgb(138, 43, 226)' });
  const state = await annotationState(page);
  assert.deepEqual([state.currentColor, state.currentStrokeWidth], ['#8a2be2', 14]);
  assert.deepEqual([state.annotations[0].color, state.annotations[0].width], ['#ffd400', 4]);
});

test('tool buttons: one active at a time; select draws nothing and moves the selection', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  for (const tool of ['pen', 'line', 'arrow', 'rect', 'ellipse', 'text', 'blur', 'number', 'select']) {
    await chooseTool(page, tool);
    const active = await page.evaluate(() => [...document.querySelectorAll('.tool-btn.active')].map((b) => b.dataset.tool));
    assert.deepEqual(active, [tool]);
    assert.equal((await annotationState(page)).activeTool, tool);
  }
  await stroke(page, [20, 20], [[60, 60]]);
  assert.deepEqual((await annotationState(page)).annotations, []);
});

test('undo and redo move records between the two stacks; a new stroke clears what was undone for good', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'rect');
  for (const x of [20, 100, 180]) await stroke(page, [x, 20], [[x + 40, 60]]);
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  let state = await annotationState(page);
  assert.deepEqual(state.annotations.map((r) => r.startX), [20]);
  assert.deepEqual(state.redoStack.map((r) => r.startX), [180, 100], 'the last undone at the end');
  await page.click('#btn-redo');
  state = await annotationState(page);
  assert.deepEqual(state.annotations.map((r) => r.startX), [20, 100]);
  assert.deepEqual((await canvasPixels(page, [[100, 40], [180, 40]])), [[255, 212, 0, 255], CLEAR]);

  await stroke(page, [260, 20], [[300, 60]]);
  await page.keyboard.press('Control+y');
  state = await annotationState(page);
  assert.deepEqual(state.annotations.map((r) => r.startX), [20, 100, 260]);
  assert.deepEqual(state.redoStack, []);

  // Undo and redo on empty stacks do nothing.
  for (let i = 0; i < 5; i++) await page.click('#btn-undo');
  await page.click('#btn-redo');
  state = await annotationState(page);
  assert.deepEqual([state.annotations.length, state.redoStack.length], [1, 2]);
});

test('an undo during a drag removes the last committed record and the drag goes on', async () => {
  const { page } = await openOverlay(session);
  await freshCapture(page);
  await chooseTool(page, 'line');
  await stroke(page, [20, 20], [[100, 20]]);
  await page.mouse.move(SEL.x + 20, SEL.y + 60);
  await page.mouse.down();
  await page.mouse.move(SEL.x + 60, SEL.y + 60, { steps: 1 });
  await page.keyboard.press('Control+z');
  await page.mouse.move(SEL.x + 100, SEL.y + 60, { steps: 1 });
  assert.deepEqual(await canvasPixels(page, [[60, 20], [80, 60]]), [CLEAR, [255, 212, 0, 255]]);
  await page.mouse.up();
  const state = await annotationState(page);
  assert.deepEqual(state.annotations.map((r) => r.startY), [60]);
  assert.deepEqual(state.redoStack, [], 'the finished drag clears the redo stack');
});
