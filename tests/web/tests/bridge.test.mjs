import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, consoleEntries } from '../support/browser.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

const BRIDGE_PAGE = '/__test__/bridge.html';

// method call (as page code) → command and argument object that reach the host
const COMMANDS = [
  ['pictornSettings.getConfig()', 'get_config', {}],
  ['pictornSettings.updateConfig({ general: { playShutterSound: false } })', 'update_config',
    { partial: { general: { playShutterSound: false } } }],
  ['pictornSettings.updateShortcut("captureRegion", "Ctrl+Shift+A", true)', 'update_shortcut',
    { action: 'captureRegion', key: 'Ctrl+Shift+A', enabled: true }],
  ['pictornSettings.resetConfig()', 'reset_config', {}],
  ['pictornSettings.getHotkeyStatus()', 'get_hotkey_status', {}],
  ['pictornSettings.resetHotkeys()', 'reset_hotkeys', {}],
  ['pictornSettings.openDesktopFolder()', 'open_desktop_folder', {}],
  ['pictornSettings.selectSaveFolder()', 'select_save_folder', {}],
  ['pictornSettings.openFolder("/home/u/Pictures")', 'open_folder', { folderPath: '/home/u/Pictures' }],
  ['pictornSettings.openAbout()', 'open_about', {}],
  ['pictornSettings.openUrl("https://example.org")', 'open_url', { url: 'https://example.org' }],
  ['pictornSettings.getSystemInfo()', 'get_system_info', {}],
  ['pictornOverlay.closeOverlay()', 'close_overlay', {}],
  ['pictornOverlay.revealOverlay()', 'reveal_overlay', {}],
  ['pictornOverlay.getSavePath()', 'get_save_path', {}],
  ['pictornOverlay.getSavePath({ formatOverride: "jpg" })', 'get_save_path', { options: { formatOverride: 'jpg' } }],
  ['pictornOverlay.writeFile("/tmp/a.png", "data:image/png;base64,AA==", { qualityLevelOverride: "high" })',
    'write_file', { targetPath: '/tmp/a.png', dataUrl: 'data:image/png;base64,AA==', options: { qualityLevelOverride: 'high' } }],
  ['pictornOverlay.writeFile("/tmp/a.png", "data:x")', 'write_file', { targetPath: '/tmp/a.png', dataUrl: 'data:x' }],
  ['pictornOverlay.copyToClipboard("data:x")', 'copy_to_clipboard', { dataUrl: 'data:x' }],
  ['pictornOverlay.shareWhatsApp("data:x")', 'share_whatsapp', { dataUrl: 'data:x' }],
  ['pictornOverlay.shareScreenshot("data:x")', 'share_whatsapp', { dataUrl: 'data:x' }],
  ['pictornOverlay.copyFilePath("data:x")', 'copy_file_path', { dataUrl: 'data:x' }],
  ['pictornOverlay.saveScreenshot("data:x", { formatOverride: "png" })', 'save_screenshot',
    { dataUrl: 'data:x', options: { formatOverride: 'png' } }],
];

test('every method sends its command with its argument object, never a missing one', async () => {
  const { page } = await session.open(BRIDGE_PAGE);
  for (const [call, cmd, args] of COMMANDS) {
    const sent = await page.evaluate(async (code) => {
      window.__fakeHost.calls.length = 0;
      await (0, eval)(code);
      return window.__fakeHost.calls;
    }, call);
    assert.equal(sent.length, 1, call);
    assert.equal(sent[0].cmd, cmd, call);
    assert.equal(sent[0].argCount, 2, call);
    assert.deepEqual(sent[0].args, args, call);
  }
});

test('getSavePath without options sends no options key at all', async () => {
  const { page } = await session.open(BRIDGE_PAGE);
  const keys = await page.evaluate(async () => {
    await window.pictornOverlay.getSavePath();
    return window.__fakeHost.calls[0].keys;
  });
  assert.deepEqual(keys, []);
});

test('replies are passed on unchanged', async () => {
  const { page } = await session.open(BRIDGE_PAGE);
  const reply = { general: { playShutterSound: true }, save: { format: 'png' } };
  const got = await page.evaluate(async (value) => {
    window.__fakeHost.answer('get_config', value);
    return window.pictornSettings.getConfig();
  }, reply);
  assert.deepEqual(got, reply);
});

test('a rejection is logged once and rethrown with the same text', async () => {
  const { page, consoleLines } = await session.open(BRIDGE_PAGE);
  const seen = await page.evaluate(async () => {
    window.__fakeHost.reject('open_url', 'Only http and https URLs are allowed');
    try {
      await window.pictornSettings.openUrl('ftp://example.org');
      return 'resolved';
    } catch (error) {
      return error;
    }
  });
  assert.equal(seen, 'Only http and https URLs are allowed');
  const lines = await consoleEntries(consoleLines);
  assert.equal(lines.length, 1);
  assert.equal(lines[0].type, 'error');
  assert.match(lines[0].args[0], /^\[\w+\] Error invoking open_url:$/);
  assert.equal(lines[0].args[1], 'Only http and https URLs are allowed');
});

test('without a host page API commands resolve to null after one warning and listeners subscribe nothing', async () => {
  const { page, consoleLines, pageErrors } = await session.open(BRIDGE_PAGE, { host: false });
  const result = await page.evaluate(async () => {
    const reply = await window.pictornSettings.getConfig();
    window.pictornOverlay.onInitCapture(() => {});
    window.pictornSettings.onReopened(() => {});
    return { reply, invoke: window.getHostInvoke(), listen: window.getHostListen() };
  });
  assert.deepEqual(result, { reply: null, invoke: null, listen: null });
  const lines = await consoleEntries(consoleLines);
  assert.equal(lines.length, 1);
  assert.equal(lines[0].type, 'warning');
  assert.match(lines[0].text, /get_config/);
  assert.match(lines[0].text, /unavailable/i);
  assert.deepEqual(pageErrors, []);
});

test('a page API without a function in its parts counts as missing', async () => {
  const { page } = await session.open(BRIDGE_PAGE, {
    host: false,
    beforeLoad: (p) => p.addInitScript(() => {
      window.__PICTORN__ = Object.freeze({ core: { invoke: 'not a function' }, event: {} });
    }),
  });
  const found = await page.evaluate(() => [window.getHostInvoke(), window.getHostListen()]);
  assert.deepEqual(found, [null, null]);
});

const DEFAULT_CAPTURE = { mode: 'region', captureDataUrl: '', width: 0, height: 0, latencyMs: 0 };
const BOUNDS = { x: 10, y: 20, width: 300, height: 200 };
const CONFIG = { general: { playShutterSound: true } };

// init-capture payload → what the overlay's callback receives
const RESHAPING = [
  ['null payload', null, { captureData: DEFAULT_CAPTURE, config: {} }],
  ['missing payload', undefined, { captureData: DEFAULT_CAPTURE, config: {} }],
  ['native payload with window bounds',
    { captureData: { mode: 'window', captureDataUrl: 'data:a', width: 1920, height: 1080, latencyMs: 12.5, windowBounds: BOUNDS }, config: CONFIG },
    { captureData: { mode: 'window', captureDataUrl: 'data:a', width: 1920, height: 1080, latencyMs: 12.5, windowBounds: BOUNDS }, config: CONFIG }],
  ['null window bounds stay null',
    { captureData: { mode: 'region', captureDataUrl: 'data:a', width: 1, height: 2, latencyMs: 3, windowBounds: null }, config: CONFIG },
    { captureData: { mode: 'region', captureDataUrl: 'data:a', width: 1, height: 2, latencyMs: 3, windowBounds: null }, config: CONFIG }],
  ['empty mode and null latency',
    { captureData: { mode: '', captureDataUrl: 'data:a', width: 5, height: 6, latencyMs: null, windowBounds: null } },
    { captureData: { mode: 'region', captureDataUrl: 'data:a', width: 5, height: 6, latencyMs: 0, windowBounds: null }, config: {} }],
  ['snake_case capture record',
    { capture_data: { mode: 'fullscreen', capture_data_url: 'data:b', latency_ms: 7 } },
    { captureData: { mode: 'fullscreen', captureDataUrl: 'data:b', width: 0, height: 0, latencyMs: 7 }, config: {} }],
  ['flat capture payload',
    { x: 0, y: 0, width: 2560, height: 1440, monitors: [], data_url: 'data:c', latency_ms: 9, format: 'png' },
    { captureData: { mode: 'region', captureDataUrl: 'data:c', width: 2560, height: 1440, latencyMs: 0 }, config: {} }],
  ['record members win over payload members',
    { mode: 'window', captureDataUrl: 'data:top', width: 1, captureData: { mode: 'fullscreen', captureDataUrl: 'data:rec', width: 2 } },
    { captureData: { mode: 'fullscreen', captureDataUrl: 'data:rec', width: 2, height: 0, latencyMs: 0 }, config: {} }],
];

test('init-capture payloads are reshaped for the overlay', async () => {
  const { page } = await session.open(BRIDGE_PAGE);
  await page.evaluate(() => {
    window.received = [];
    window.pictornOverlay.onInitCapture((arg) => window.received.push({ arg, hasBounds: 'windowBounds' in arg.captureData }));
  });
  for (const [name, payload, expected] of RESHAPING) {
    const got = await page.evaluate((p) => {
      window.received.length = 0;
      window.__fakeHost.emit('init-capture', p === '__undefined__' ? undefined : p);
      return window.received;
    }, payload === undefined ? '__undefined__' : payload);
    assert.equal(got.length, 1, name);
    // Absent window bounds stay absent (not null) in the reshaped record.
    assert.equal(got[0].hasBounds, 'windowBounds' in expected.captureData, name);
    assert.deepEqual(got[0].arg, expected, name);
  }
});

test('onReopened calls back without passing the payload on', async () => {
  const { page } = await session.open(BRIDGE_PAGE);
  const calls = await page.evaluate(() => {
    const seen = [];
    window.pictornSettings.onReopened((...args) => seen.push(args.length));
    window.__fakeHost.emit('settings-reopened', null);
    window.__fakeHost.emit('settings-reopened', { extra: 1 });
    return seen;
  });
  assert.deepEqual(calls, [0, 0]);
});
