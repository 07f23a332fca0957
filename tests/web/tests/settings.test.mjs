import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, consoleEntries } from '../support/browser.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

const SETTINGS_PAGE = '/settings/settings.html';

const DEFAULTS = {
  general: {
    startWithWindows: true, minimizeToTray: true, closeToTray: true,
    showTrayIcon: true, showNotification: true, playShutterSound: true,
  },
  hotkeys: {
    captureRegion: { key: 'PrintScreen', enabled: true },
    captureFullscreen: { key: 'Ctrl+PrintScreen', enabled: true },
    captureWindow: { key: 'Alt+PrintScreen', enabled: true },
  },
  save: { saveMode: 'ask', desktopFolder: '/home/u/Desktop/pictorn', format: 'png', qualityLevel: 'medium' },
};

// Every value differs from the markup, so a control that is not filled shows.
const STORED = {
  general: {
    startWithWindows: true, minimizeToTray: false, closeToTray: true,
    showTrayIcon: true, showNotification: true, playShutterSound: false,
  },
  hotkeys: {
    captureRegion: { key: 'Ctrl+Shift+A', enabled: false },
    captureFullscreen: { key: 'F9', enabled: true },
    captureWindow: { key: 'Win+W', enabled: false },
  },
  save: { saveMode: 'desktop', desktopFolder: '/data/shots', format: 'webp', qualityLevel: 'high' },
};

const NO_CONFLICTS = {
  statusMap: {
    captureRegion: { key: 'PrintScreen', enabled: true, registered: true, error: null },
    captureFullscreen: { key: 'Ctrl+PrintScreen', enabled: true, registered: true, error: null },
    captureWindow: { key: 'Alt+PrintScreen', enabled: true, registered: true, error: null },
  },
  internalConflicts: [],
};

function withSection(config, section, values) {
  return { ...config, [section]: { ...config[section], ...values } };
}

// Opens the page with the given replies in place before its scripts run, and
// waits for start-up to finish (its status request is the last command).
async function openSettings({ config = STORED, status = NO_CONFLICTS, answers = {}, host = true } = {}) {
  const opened = await session.open(SETTINGS_PAGE, {
    host,
    beforeLoad: host ? (p) => p.addInitScript(({ config, status, answers }) => {
      window.__fakeHost.answer('get_config', config);
      window.__fakeHost.answer('get_hotkey_status', status);
      for (const [cmd, value] of Object.entries(answers)) window.__fakeHost.answer(cmd, value);
    }, { config, status, answers }) : undefined,
  });
  const dialogs = trackDialogs(opened.page);
  if (host && config !== undefined) {
    await opened.page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'get_hotkey_status'));
  }
  await settle(opened.page);
  return { ...opened, dialogs };
}

// Confirm dialogs are answered from `answers` (OK when it runs dry); every
// dialog's kind and text is recorded.
function trackDialogs(page) {
  const seen = [];
  const answers = [];
  page.on('dialog', async (dialog) => {
    seen.push({ type: dialog.type(), message: dialog.message() });
    if (dialog.type() === 'confirm' && answers.length > 0 && answers.shift() === false) await dialog.dismiss();
    else await dialog.accept();
  });
  return { seen, answerNext: (ok) => answers.push(ok) };
}

// The fake host answers at once, so two turns of the task queue let every
// reply chain finish.
async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));
}

function sentCommands(page) {
  return page.evaluate(() => window.__fakeHost.calls.map((c) => ({ cmd: c.cmd, args: c.args })));
}

async function clearCommands(page) {
  await page.evaluate(() => { window.__fakeHost.calls.length = 0; });
}

function answer(page, cmd, value) {
  return page.evaluate(([c, v]) => window.__fakeHost.answer(c, v), [cmd, value]);
}

function reject(page, cmd, error) {
  return page.evaluate(([c, e]) => window.__fakeHost.reject(c, e), [cmd, error]);
}

function readControls(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const checked = (ids) => Object.fromEntries(ids.map((id) => [id, byId(id).checked]));
    return {
      toggles: checked(['gen-start-windows', 'gen-tray-icon', 'gen-minimize-tray', 'gen-close-tray',
        'gen-show-notification', 'gen-shutter-sound']),
      keys: Object.fromEntries(['captureRegion', 'captureFullscreen', 'captureWindow']
        .map((a) => [a, byId('key-' + a).textContent])),
      shortcutToggles: checked(['chk-captureRegion', 'chk-captureFullscreen', 'chk-captureWindow']),
      modeAsk: byId('mode-ask').checked,
      modeDesktop: byId('mode-desktop').checked,
      format: byId('save-format').value,
      formatIndex: byId('save-format').selectedIndex,
      quality: byId('save-quality-level').value,
      qualityIndex: byId('save-quality-level').selectedIndex,
      folder: byId('desktop-folder-path').textContent,
    };
  });
}

function readBanner(page) {
  return page.evaluate(() => ({
    shown: !document.getElementById('hotkey-conflict-banner').classList.contains('hidden'),
    text: document.getElementById('conflict-text').textContent,
  }));
}

function readRecorder(page, action) {
  return page.evaluate((a) => {
    const box = document.querySelector(`.hotkey-recorder[data-action="${a}"]`);
    return { recording: box.classList.contains('recording'), badge: box.querySelector('.record-badge').textContent };
  }, action);
}

const MARKUP_CONTROLS = {
  toggles: {
    'gen-start-windows': false, 'gen-tray-icon': false, 'gen-minimize-tray': false,
    'gen-close-tray': false, 'gen-show-notification': false, 'gen-shutter-sound': true,
  },
  keys: { captureRegion: 'PrintScreen', captureFullscreen: 'Ctrl+PrintScreen', captureWindow: 'Alt+PrintScreen' },
  shortcutToggles: { 'chk-captureRegion': true, 'chk-captureFullscreen': true, 'chk-captureWindow': true },
  modeAsk: true,
  modeDesktop: false,
  format: 'png',
  formatIndex: 0,
  quality: 'medium',
  qualityIndex: 1,
  folder: 'Desktop\\pictorn',
};

test('start-up asks for the configuration, fills every control from it and subscribes to reopening once', async () => {
  const { page, pageErrors } = await openSettings();
  const sent = await page.evaluate(() => window.__fakeHost.calls.map((c) => [c.cmd, c.argCount, c.args]));
  assert.deepEqual(sent, [['get_config', 2, {}], ['get_hotkey_status', 2, {}]]);
  assert.equal(await page.evaluate(() => window.__fakeHost.listenerCount('settings-reopened')), 1);
  assert.deepEqual(await readControls(page), {
    toggles: {
      'gen-start-windows': true, 'gen-tray-icon': true, 'gen-minimize-tray': false,
      'gen-close-tray': true, 'gen-show-notification': true, 'gen-shutter-sound': false,
    },
    keys: { captureRegion: 'Ctrl+Shift+A', captureFullscreen: 'F9', captureWindow: 'Win+W' },
    shortcutToggles: { 'chk-captureRegion': false, 'chk-captureFullscreen': true, 'chk-captureWindow': false },
    modeAsk: false,
    modeDesktop: true,
    format: 'webp',
    formatIndex: 2,
    quality: 'high',
    qualityIndex: 2,
    folder: '/data/shots',
  });
  assert.deepEqual(pageErrors, []);
});

test('the page holds its markup and the title, and loads under the content security policy without violations', async () => {
  const { page, consoleLines, pageErrors } = await openSettings({ host: false });
  assert.equal(await page.title(), 'pictorn — Settings');
  assert.deepEqual(await readControls(page), MARKUP_CONTROLS);
  assert.deepEqual(await readBanner(page), { shown: false, text: 'Shortcut in use' });
  const link = await page.evaluate(() => {
    const a = document.getElementById('branding-url');
    return { target: a.target, rel: a.rel, protocol: new URL(a.href).protocol, text: a.textContent, host: new URL(a.href).host };
  });
  assert.deepEqual(link, { target: '_blank', rel: 'noopener noreferrer', protocol: 'https:', text: link.host, host: link.host });
  const lines = await consoleEntries(consoleLines);
  assert.deepEqual(lines.filter((l) => /Content Security Policy/i.test(l.text)), []);
  // Without the page API every reply is null: start-up fills nothing and fails nowhere.
  assert.deepEqual(lines.filter((l) => l.args[0] === 'Error initializing settings:'), []);
  assert.deepEqual(pageErrors, []);
});

// stored values → what the controls show
const POPULATE_CASES = [
  ['hand-edited "JPEG" selects the jpg option', { save: { format: 'JPEG' } }, { format: 'jpg', formatIndex: 1 }],
  ['"jpeg" selects jpg', { save: { format: 'jpeg' } }, { format: 'jpg', formatIndex: 1 }],
  ['a format matching no option leaves no selection', { save: { format: 'bmp' } }, { format: '', formatIndex: -1 }],
  ['an empty format selects png', { save: { format: '' } }, { format: 'png', formatIndex: 0 }],
  ['an empty quality selects medium', { save: { qualityLevel: '' } }, { quality: 'medium', qualityIndex: 1 }],
  ['quality is taken unchanged', { save: { qualityLevel: 'High' } }, { quality: '', qualityIndex: -1 }],
  ['a save mode other than exactly "desktop" checks ask', { save: { saveMode: 'Desktop' } }, { modeAsk: true, modeDesktop: false }],
  ['an empty folder leaves the previous text', { save: { desktopFolder: '' } }, { folder: 'Desktop\\pictorn' }],
  ['an empty shortcut key shows None', { hotkeys: { captureWindow: { key: '', enabled: true } } },
    { keys: { ...MARKUP_CONTROLS.keys, captureWindow: 'None' } }],
  ['an action without a row is skipped', { hotkeys: { captureEverything: { key: 'F1', enabled: false } } },
    { keys: MARKUP_CONTROLS.keys, shortcutToggles: MARKUP_CONTROLS.shortcutToggles }],
  ['a flag that is not exactly true leaves its toggle off', { general: { playShutterSound: 'yes', closeToTray: true } },
    { toggles: { ...MARKUP_CONTROLS.toggles, 'gen-shutter-sound': false, 'gen-close-tray': true } }],
];

test('populating the controls from a configuration', async () => {
  // A null reply fills nothing, so the page starts from its markup; each case starts from it afresh.
  const { page } = await openSettings({ config: null });
  await page.evaluate(() => { window.__markup = document.body.innerHTML; });
  for (const [name, config, expected] of POPULATE_CASES) {
    await page.evaluate((cfg) => { document.body.innerHTML = window.__markup; populateUI(cfg); }, config);
    const controls = await readControls(page);
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(controls[key], value, `${name}: ${key}`);
  }
  // Given nothing, nothing changes.
  await page.evaluate(() => { document.body.innerHTML = window.__markup; populateUI(null); populateUI(undefined); });
  assert.deepEqual(await readControls(page), MARKUP_CONTROLS);
});

// control change → the one-key partial sent with update_config
const PARTIAL_CASES = [
  ['gen-start-windows', (p) => p.click('label:has(#gen-start-windows)'), { general: { startWithWindows: false } }],
  ['gen-tray-icon', (p) => p.click('label:has(#gen-tray-icon)'), { general: { showTrayIcon: false } }],
  ['gen-minimize-tray', (p) => p.click('label:has(#gen-minimize-tray)'), { general: { minimizeToTray: true } }],
  ['gen-close-tray', (p) => p.click('label:has(#gen-close-tray)'), { general: { closeToTray: false } }],
  ['gen-show-notification', (p) => p.click('label:has(#gen-show-notification)'), { general: { showNotification: false } }],
  ['gen-shutter-sound', (p) => p.click('label:has(#gen-shutter-sound)'), { general: { playShutterSound: true } }],
  ['mode-ask', (p) => p.click('label:has(#mode-ask)'), { save: { saveMode: 'ask' } }],
  ['save-format', (p) => p.selectOption('#save-format', 'jpg'), { save: { format: 'jpg' } }],
  ['save-quality-level', (p) => p.selectOption('#save-quality-level', 'low'), { save: { qualityLevel: 'low' } }],
];

test('each control change sends exactly its own partial update', async () => {
  const { page, dialogs } = await openSettings({ answers: { update_config: STORED } });
  for (const [name, change, partial] of PARTIAL_CASES) {
    await clearCommands(page);
    await change(page);
    await settle(page);
    assert.deepEqual(await sentCommands(page), [{ cmd: 'update_config', args: { partial } }], name);
  }
  // Clicking the radio that is already checked changes nothing and sends nothing.
  await clearCommands(page);
  await page.click('label:has(#mode-ask)');
  await settle(page);
  assert.deepEqual(await sentCommands(page), []);
  await page.click('label:has(#mode-desktop)');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'update_config', args: { partial: { save: { saveMode: 'desktop' } } } }]);
  assert.deepEqual(dialogs.seen, []);
});

// A refused update is put back on the page and its reason shown.
const REFUSED_CASES = [
  ['a toggle', (p) => p.click('label:has(#gen-close-tray)'), (c) => c.toggles['gen-close-tray'], true],
  ['a save-mode radio', (p) => p.click('label:has(#mode-ask)'), (c) => [c.modeAsk, c.modeDesktop], [false, true]],
  ['a select', (p) => p.selectOption('#save-format', 'jpg'), (c) => c.format, 'webp'],
];

test('a refused configuration update puts the control back and shows the error', async () => {
  const { page, dialogs } = await openSettings();
  await reject(page, 'update_config', 'Failed to write config file: disk full');
  for (const [name, change, read, before] of REFUSED_CASES) {
    dialogs.seen.length = 0;
    await change(page);
    await settle(page);
    assert.deepEqual(read(await readControls(page)), before, name);
    assert.deepEqual(dialogs.seen, [{ type: 'alert', message: 'Failed to write config file: disk full' }], name);
  }
});

test('a shortcut toggle sends the shortcut text as shown; a refused enabling turns it off and alerts the reason', async () => {
  const config = withSection(DEFAULTS, 'hotkeys', {
    captureRegion: { key: 'PrintScreen', enabled: true },
    captureWindow: { key: '', enabled: false },
  });
  const { page, dialogs } = await openSettings({ config });

  await answer(page, 'update_shortcut', { success: true, key: 'PrintScreen', previousKey: null, error: null });
  await clearCommands(page);
  await page.click('label:has(#chk-captureRegion)');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [
    { cmd: 'update_shortcut', args: { action: 'captureRegion', key: 'PrintScreen', enabled: false } },
    { cmd: 'get_hotkey_status', args: {} },
  ]);
  assert.equal((await readControls(page)).shortcutToggles['chk-captureRegion'], false);

  await answer(page, 'update_shortcut',
    { success: false, key: null, previousKey: '', error: 'Unrecognized key: "None"' });
  await clearCommands(page);
  await page.click('label:has(#chk-captureWindow)');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [
    { cmd: 'update_shortcut', args: { action: 'captureWindow', key: 'None', enabled: true } },
    { cmd: 'get_hotkey_status', args: {} },
  ]);
  assert.equal((await readControls(page)).shortcutToggles['chk-captureWindow'], false);
  assert.deepEqual(dialogs.seen, [{ type: 'alert', message: 'Unrecognized key: "None"' }]);
});

test('a refused disabling turns the shortcut toggle back on, since the binding stays active', async () => {
  const { page, dialogs } = await openSettings({ config: DEFAULTS });
  await answer(page, 'update_shortcut',
    { success: false, key: null, previousKey: 'Ctrl+PrintScreen', error: 'Failed to write config file: read-only' });
  await page.click('label:has(#chk-captureFullscreen)');
  await settle(page);
  assert.equal((await readControls(page)).shortcutToggles['chk-captureFullscreen'], true);
  assert.deepEqual(dialogs.seen, [{ type: 'alert', message: 'Failed to write config file: read-only' }]);
});

const OK = (key) => ({ success: true, key, previousKey: null, error: null });
const FAIL = (previousKey, error) => ({ success: false, key: null, previousKey, error });

// keys pressed while recording captureWindow (shown "Alt+PrintScreen", toggle off) →
// combination sent (null: none), text shown afterwards, banner afterwards
const RECORDING_CASES = [
  ['Ctrl+Shift+A', ['Control+Shift+KeyA'], OK('Ctrl+Shift+A'), 'Ctrl+Shift+A', 'Ctrl+Shift+A', null],
  ['Windows key with A comes back normalised', ['Meta+KeyA'], OK('Win+A'), 'Command+A', 'Win+A', null],
  ['a lower-case letter is upper-cased', ['KeyQ'], OK('Q'), 'Q', 'Q', null],
  ['Alt with a digit', ['Alt+Digit5'], OK('Alt+5'), 'Alt+5', 'Alt+5', null],
  ['a function key', ['Control+F5'], OK('Ctrl+F5'), 'Ctrl+F5', 'Ctrl+F5', null],
  ['Print Screen', ['Shift+PrintScreen'], OK('Shift+PrintScreen'), 'Shift+PrintScreen', 'Shift+PrintScreen', null],
  ['modifiers alone keep waiting, then a key completes', ['Shift', 'Control', 'Control+Shift+KeyZ'],
    OK('Ctrl+Shift+Z'), 'Ctrl+Shift+Z', 'Ctrl+Shift+Z', null],
  ['an arrow key is refused and the previous text comes back', ['Control+ArrowUp'],
    FAIL('Alt+PrintScreen', 'Unrecognized key: "ArrowUp"'), 'Ctrl+ArrowUp', 'Alt+PrintScreen',
    'Unrecognized key: "ArrowUp"'],
  ['the space bar is refused', ['Space'],
    FAIL('Alt+PrintScreen', 'Shortcut cannot be empty.'), ' ', 'Alt+PrintScreen', 'Shortcut cannot be empty.'],
  ['without a previous key the text shown before comes back', ['Control+KeyP'],
    FAIL(null, 'Shortcut "Ctrl+P" is already in use by Windows or another application.'), 'Ctrl+P', 'Alt+PrintScreen',
    'Shortcut "Ctrl+P" is already in use by Windows or another application.'],
];

test('recording a shortcut', async () => {
  const config = withSection(DEFAULTS, 'hotkeys', { captureWindow: { key: 'Alt+PrintScreen', enabled: false } });
  for (const [name, presses, reply, combination, shownAfter, bannerAfter] of RECORDING_CASES) {
    const { page, context } = await openSettings({ config, answers: { update_shortcut: reply } });
    await clearCommands(page);
    await page.click('.hotkey-recorder[data-action="captureWindow"]');
    assert.deepEqual(await readRecorder(page, 'captureWindow'), { recording: true, badge: 'Press keys...' }, name);
    for (const press of presses) await page.keyboard.press(press);
    await settle(page);

    const sent = await sentCommands(page);
    assert.deepEqual(sent[0], { cmd: 'update_shortcut', args: { action: 'captureWindow', key: combination, enabled: true } }, name);
    assert.deepEqual(await readRecorder(page, 'captureWindow'), { recording: false, badge: 'Edit' }, name);
    const controls = await readControls(page);
    assert.equal(controls.keys.captureWindow, shownAfter, name);
    const banner = await readBanner(page);
    if (reply.success) {
      assert.equal(controls.shortcutToggles['chk-captureWindow'], true, name);
      assert.deepEqual(sent.slice(1), [{ cmd: 'get_hotkey_status', args: {} }], name);
      assert.equal(banner.shown, false, name);
    } else {
      assert.equal(controls.shortcutToggles['chk-captureWindow'], false, name);
      // The reason stays visible: no status refresh replaces it.
      assert.deepEqual(sent.length, 1, name);
      assert.deepEqual(banner, { shown: true, text: bannerAfter }, name);
    }
    await context.close();
  }
});

test('Escape ends a recording without a command; keys outside a recording take their normal course', async () => {
  const { page } = await openSettings({ config: DEFAULTS });
  await clearCommands(page);
  await page.click('.hotkey-recorder[data-action="captureRegion"]');
  await page.keyboard.press('Shift');
  assert.deepEqual(await readRecorder(page, 'captureRegion'), { recording: true, badge: 'Press keys...' });
  await page.keyboard.press('Escape');
  await settle(page);
  assert.deepEqual(await readRecorder(page, 'captureRegion'), { recording: false, badge: 'Edit' });
  assert.deepEqual(await sentCommands(page), []);
  assert.equal((await readControls(page)).keys.captureRegion, 'PrintScreen');

  // Idle: a key press is not swallowed (Space on a focused toggle still toggles it).
  await answer(page, 'update_config', DEFAULTS);
  await page.focus('#gen-close-tray');
  await page.keyboard.press('Space');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'update_config', args: { partial: { general: { closeToTray: false } } } }]);
});

// Key events as WebKitGTK sends them for the Windows key: its own name, and
// metaKey false on it and on the keys pressed while it is held.
// [name, events ([type, key]), combination sent (null: none)]
const WINDOWS_KEY_CASES = [
  ['Super held with A', [['keydown', 'Super'], ['keydown', 'a']], 'Command+A'],
  ['OS held with A', [['keydown', 'OS'], ['keydown', 'a']], 'Command+A'],
  ['Meta without metaKey held with A', [['keydown', 'Meta'], ['keydown', 'a']], 'Command+A'],
  ['Super alone keeps waiting', [['keydown', 'Super']], null],
  ['Super released before A', [['keydown', 'Super'], ['keyup', 'Super'], ['keydown', 'a']], 'A'],
  ['Super held, then the window loses focus', [['keydown', 'Super'], ['blur', ''], ['keydown', 'a']], 'A'],
];

test('recording the Windows key as WebKitGTK reports it', async () => {
  const { page } = await openSettings({ config: DEFAULTS, answers: { update_shortcut: OK('Win+A') } });
  for (const [name, events, combination] of WINDOWS_KEY_CASES) {
    await page.click('.hotkey-recorder[data-action="captureWindow"]');
    await clearCommands(page);
    await page.evaluate((list) => {
      for (const [type, key] of list) {
        if (type === 'blur') window.dispatchEvent(new Event('blur'));
        else window.dispatchEvent(new KeyboardEvent(type, { key, metaKey: false, bubbles: true, cancelable: true }));
      }
      // Whatever is still held is let go before the next case.
      window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Super', bubbles: true }));
    }, events);
    await settle(page);
    const sent = (await sentCommands(page)).filter((call) => call.cmd === 'update_shortcut');
    if (combination === null) {
      assert.deepEqual(sent, [], name);
      assert.deepEqual(await readRecorder(page, 'captureWindow'), { recording: true, badge: 'Press keys...' }, name);
      await page.keyboard.press('Escape');
    } else {
      assert.deepEqual(sent, [{ cmd: 'update_shortcut', args: { action: 'captureWindow', key: combination, enabled: true } }],
        name);
      assert.equal((await readControls(page)).keys.captureWindow, 'Win+A', name);
    }
  }
});

test('one recording at a time: clicking another box moves it, clicking the same box restarts it', async () => {
  const { page } = await openSettings({ config: DEFAULTS, answers: { update_shortcut: OK('Ctrl+K') } });
  await clearCommands(page);
  await page.click('.hotkey-recorder[data-action="captureRegion"]');
  await page.click('.hotkey-recorder[data-action="captureFullscreen"]');
  assert.deepEqual(await readRecorder(page, 'captureRegion'), { recording: false, badge: 'Edit' });
  assert.deepEqual(await readRecorder(page, 'captureFullscreen'), { recording: true, badge: 'Press keys...' });
  await page.click('.hotkey-recorder[data-action="captureFullscreen"]');
  assert.deepEqual(await readRecorder(page, 'captureFullscreen'), { recording: true, badge: 'Press keys...' });
  // A click elsewhere does not end it.
  await page.click('.group-title >> nth=0');
  assert.deepEqual(await readRecorder(page, 'captureFullscreen'), { recording: true, badge: 'Press keys...' });
  await page.keyboard.press('Control+KeyK');
  await settle(page);
  const sent = await sentCommands(page);
  assert.deepEqual(sent[0], { cmd: 'update_shortcut', args: { action: 'captureFullscreen', key: 'Ctrl+K', enabled: true } });
  assert.deepEqual(await readControls(page).then((c) => c.keys),
    { captureRegion: 'PrintScreen', captureFullscreen: 'Ctrl+K', captureWindow: 'Alt+PrintScreen' });
});

const status = (key, enabled, registered) => ({ key, enabled, registered, error: registered ? null : 'x' });

// status reply → banner
const BANNER_CASES = [
  ['no conflict hides the banner', NO_CONFLICTS, { shown: false }],
  ['one duplicate', {
    statusMap: NO_CONFLICTS.statusMap,
    internalConflicts: [{ key: 'ctrl + f9', actions: ['captureRegion', 'captureWindow'] }],
  }, { shown: true, text: 'Duplicate shortcut detected for: ctrl + f9' }],
  ['two duplicates, then an unregistered binding, in the reply\'s member order', {
    statusMap: {
      captureWindow: status('Ctrl+F9', true, false),
      captureRegion: status('F9', true, true),
      captureFullscreen: status('Ctrl+Alt+Q', true, false),
    },
    internalConflicts: [
      { key: 'F9', actions: ['captureRegion', 'captureFullscreen'] },
      { key: 'f9', actions: ['captureRegion', 'captureWindow'] },
    ],
  }, {
    shown: true,
    text: 'Duplicate shortcut detected for: F9, f9 "Ctrl+F9" is in use by Windows or another app. ' +
      '"Ctrl+Alt+Q" is in use by Windows or another app.',
  }],
  ['a disabled binding is never reported', {
    statusMap: { captureRegion: status('F7', false, false), captureFullscreen: status('', true, false) },
    internalConflicts: [],
  }, { shown: true, text: '"" is in use by Windows or another app.' }],
];

test('the conflict banner follows the status reply', async () => {
  const { page } = await openSettings();
  for (const [name, reply, expected] of BANNER_CASES) {
    await answer(page, 'get_hotkey_status', reply);
    await page.evaluate(() => checkHotkeyStatus());
    const banner = await readBanner(page);
    assert.equal(banner.shown, expected.shown, name);
    if (expected.shown) assert.equal(banner.text, expected.text, name);
  }
  // A failed request (rejected, or no reply) leaves the banner as it was.
  await answer(page, 'get_hotkey_status', BANNER_CASES[1][1]);
  await page.evaluate(() => checkHotkeyStatus());
  for (const fail of [() => reject(page, 'get_hotkey_status', 'boom'), () => answer(page, 'get_hotkey_status', null)]) {
    await fail();
    await page.evaluate(() => checkHotkeyStatus());
    assert.deepEqual(await readBanner(page), { shown: true, text: 'Duplicate shortcut detected for: ctrl + f9' });
  }
});

test('start-up shows the banner from the first status reply', async () => {
  const { page } = await openSettings({
    status: { statusMap: { captureRegion: status('Ctrl+Alt+S', true, false) }, internalConflicts: [] },
  });
  assert.deepEqual(await readBanner(page), { shown: true, text: '"Ctrl+Alt+S" is in use by Windows or another app.' });
});

test('Reset Shortcuts: Cancel sends nothing; OK applies the reply and refreshes the status', async () => {
  const { page, dialogs } = await openSettings();
  await answer(page, 'reset_hotkeys', {
    captureRegion: { key: 'PrintScreen', enabled: true },
    captureFullscreen: { key: '', enabled: true },
    captureWindow: { key: 'Alt+PrintScreen', enabled: true },
  });
  await clearCommands(page);
  dialogs.answerNext(false);
  await page.click('#btn-reset-hotkeys');
  await settle(page);
  assert.deepEqual(await sentCommands(page), []);
  assert.deepEqual(dialogs.seen, [{ type: 'confirm', message: 'Reset keyboard shortcuts to default combinations?' }]);

  dialogs.answerNext(true);
  await page.click('#btn-reset-hotkeys');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'reset_hotkeys', args: {} }, { cmd: 'get_hotkey_status', args: {} }]);
  const controls = await readControls(page);
  assert.deepEqual(controls.keys, { captureRegion: 'PrintScreen', captureFullscreen: 'None', captureWindow: 'Alt+PrintScreen' });
  assert.deepEqual(controls.shortcutToggles, { 'chk-captureRegion': true, 'chk-captureFullscreen': true, 'chk-captureWindow': true });
  // Only the shortcuts are touched.
  assert.equal(controls.format, 'webp');
});

// Dialogs are answered as they come; this waits until an alert has been seen.
async function untilAlert(dialogs) {
  const deadline = Date.now() + 5000;
  while (!dialogs.seen.some((d) => d.type === 'alert')) {
    if (Date.now() > deadline) throw new Error('no alert came');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

test('Reset to Defaults: Cancel sends nothing; OK restores every control and then tells so', async () => {
  const { page, dialogs } = await openSettings({
    config: withSection(STORED, 'general', { startWithWindows: false }),
    answers: { reset_config: DEFAULTS },
  });
  await clearCommands(page);
  dialogs.answerNext(false);
  await page.click('#btn-reset-defaults');
  await settle(page);
  assert.deepEqual(await sentCommands(page), []);

  await page.click('#btn-reset-defaults');
  await untilAlert(dialogs);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'reset_config', args: {} }, { cmd: 'get_hotkey_status', args: {} }]);
  assert.deepEqual(dialogs.seen, [
    { type: 'confirm', message: 'Restore all pictorn settings to factory defaults?' },
    { type: 'confirm', message: 'Restore all pictorn settings to factory defaults?' },
    { type: 'alert', message: 'Settings restored to defaults.' },
  ]);
  const controls = await readControls(page);
  assert.equal(controls.toggles['gen-start-windows'], true);
  assert.deepEqual(controls, {
    toggles: Object.fromEntries(Object.keys(MARKUP_CONTROLS.toggles).map((id) => [id, true])),
    keys: MARKUP_CONTROLS.keys,
    shortcutToggles: MARKUP_CONTROLS.shortcutToggles,
    modeAsk: true,
    modeDesktop: false,
    format: 'png',
    formatIndex: 0,
    quality: 'medium',
    qualityIndex: 1,
    folder: '/home/u/Desktop/pictorn',
  });
});

test('Reset to Defaults: the alert comes once the page has drawn the defaults, the switches slid all the way', async () => {
  const { page, dialogs } = await openSettings({
    config: withSection(STORED, 'general', Object.fromEntries(Object.keys(DEFAULTS.general).map((k) => [k, false]))),
    answers: { reset_config: DEFAULTS },
  });
  // An alert blocks the page: what the page draws then is what the user sees behind it.
  await page.evaluate(() => {
    window.__frames = 0;
    const count = () => { window.__frames += 1; requestAnimationFrame(count); };
    requestAnimationFrame(count);
    const alert = window.alert.bind(window);
    window.alert = (message) => {
      const switches = {};
      for (const input of document.querySelectorAll('.toggle-switch input[id^="gen-"]')) {
        const track = input.nextElementSibling;
        switches[input.id] = [getComputedStyle(track).backgroundColor, getComputedStyle(track, '::before').transform];
      }
      window.__atAlert = { frames: window.__frames - window.__framesAtClick, switches };
      return alert(message);
    };
    window.addEventListener('click', () => { window.__framesAtClick = window.__frames; }, true);
  });
  await page.click('#btn-reset-defaults');
  await untilAlert(dialogs);
  const seen = await page.evaluate(() => window.__atAlert);
  assert.ok(seen.frames >= 1, `frames drawn between the reset and the alert: ${seen.frames}`);
  const on = ['rgb(255, 212, 0)', 'matrix(1, 0, 0, 1, 16, 0)'];
  assert.deepEqual(seen.switches, Object.fromEntries(Object.keys(MARKUP_CONTROLS.toggles).map((id) => [id, on])));
});

test('Change... shows the chosen folder, keeps the text when cancelled and logs a failure', async () => {
  const { page, consoleLines } = await openSettings();
  const cases = [
    [() => answer(page, 'select_save_folder', '/mnt/pictures/shots'), '/mnt/pictures/shots'],
    [() => answer(page, 'select_save_folder', null), '/mnt/pictures/shots'],
    [() => reject(page, 'select_save_folder', 'Failed to write config file: denied'), '/mnt/pictures/shots'],
  ];
  for (const [prepare, folder] of cases) {
    await prepare();
    await clearCommands(page);
    await page.click('#btn-change-desktop-folder');
    await settle(page);
    assert.deepEqual(await sentCommands(page), [{ cmd: 'select_save_folder', args: {} }]);
    assert.equal((await readControls(page)).folder, folder);
  }
  const lines = await consoleEntries(consoleLines);
  const logged = lines.filter((l) => l.args[0] === '[Settings] Error selecting save folder:');
  assert.equal(logged.length, 1);
  assert.equal(logged[0].args[1], 'Failed to write config file: denied');
});

test('Open Folder asks the native side to open the preferred folder', async () => {
  const { page } = await openSettings();
  await clearCommands(page);
  await page.click('#btn-open-desktop-folder');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'open_desktop_folder', args: {} }]);
});

test('settings-reopened refills every control from a fresh configuration and refreshes the banner', async () => {
  const { page, consoleLines } = await openSettings({ config: DEFAULTS });
  await page.evaluate(() => document.getElementById('btn-change-desktop-folder').focus());
  await answer(page, 'get_config', STORED);
  await answer(page, 'get_hotkey_status', {
    statusMap: {}, internalConflicts: [{ key: 'F9', actions: ['captureRegion', 'captureWindow'] }],
  });
  await clearCommands(page);
  await page.evaluate(() => window.__fakeHost.emit('settings-reopened', null));
  await settle(page);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'get_config', args: {} }, { cmd: 'get_hotkey_status', args: {} }]);
  const controls = await readControls(page);
  assert.equal(controls.folder, '/data/shots');
  assert.equal(controls.format, 'webp');
  assert.equal(controls.toggles['gen-shutter-sound'], false);
  assert.deepEqual(await readBanner(page), { shown: true, text: 'Duplicate shortcut detected for: F9' });

  await reject(page, 'get_config', 'config unreadable');
  await page.evaluate(() => window.__fakeHost.emit('settings-reopened', null));
  await settle(page);
  const lines = await consoleEntries(consoleLines);
  const warned = lines.filter((l) => l.args[0] === '[Settings] Error refreshing config on reopen:');
  assert.equal(warned.length, 1);
  assert.equal(warned[0].type, 'warning');
  assert.equal(warned[0].args[1], 'config unreadable');
  assert.equal((await readControls(page)).folder, '/data/shots');
});

test('a recording in progress survives a reopen', async () => {
  const { page } = await openSettings({ config: DEFAULTS });
  await page.click('.hotkey-recorder[data-action="captureRegion"]');
  await page.evaluate(() => window.__fakeHost.emit('settings-reopened', null));
  await settle(page);
  assert.deepEqual(await readRecorder(page, 'captureRegion'), { recording: true, badge: 'Press keys...' });
});

test('a failed start-up logs the error and leaves the markup values', async () => {
  const { page, consoleLines } = await session.open(SETTINGS_PAGE, {
    beforeLoad: (p) => p.addInitScript(() => window.__fakeHost.reject('get_config', 'config unreadable')),
  });
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'get_config'));
  await settle(page);
  const lines = await consoleEntries(consoleLines);
  const logged = lines.filter((l) => l.args[0] === 'Error initializing settings:');
  assert.equal(logged.length, 1);
  assert.equal(logged[0].type, 'error');
  assert.equal(logged[0].args[1], 'config unreadable');
  assert.deepEqual(await readControls(page), MARKUP_CONTROLS);
  // The handlers are attached before the configuration is asked for.
  await clearCommands(page);
  await page.click('#btn-open-desktop-folder');
  await settle(page);
  assert.deepEqual(await sentCommands(page), [{ cmd: 'open_desktop_folder', args: {} }]);
});

test('the branding link opens the maker\'s site through open_url once and does not navigate', async () => {
  const { page, context } = await openSettings();
  const href = await page.evaluate(() => document.getElementById('branding-url').href);
  await clearCommands(page);
  const pagesBefore = context.pages().length;
  await page.click('#branding-url');
  await settle(page);
  const sent = await sentCommands(page);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].cmd, 'open_url');
  assert.equal(new URL(sent[0].args.url).href, href);
  assert.equal(context.pages().length, pagesBefore);
  assert.equal(new URL(page.url()).pathname, SETTINGS_PAGE);
});
