import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from '../support/browser.mjs';
import { drag, commands, readOverlay } from '../support/overlay.mjs';
import {
  openOverlay, pauseClock, deliverGradient, annotationState, chooseTool, chooseColor, canvasPixels,
  decodeImage, toast, soundsPlayed, calls, hold, heldCalls, release,
} from '../support/annotate.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

const SHUTTER_GAIN = 0.4 * 0.7;
const screenAt = (x, y) => [x % 256, y % 256, 100, 255];

// A page on the paused clock with a fresh capture (config as given) and the
// selection 100, 100, 400 x 300.
async function ready({ config, transparent } = {}) {
  const opened = await openOverlay(session);
  await pauseClock(opened.page);
  await capture(opened.page, { config, transparent });
  return opened;
}

async function capture(page, { config, transparent } = {}) {
  await deliverGradient(page, { config, transparent });
  // The reveal waits for a frame; let it pass before the calls are cleared.
  await page.clock.runFor(20);
  await drag(page, [100, 100], [500, 400]);
  await page.evaluate(() => { window.__fakeHost.calls.length = 0; window.__encodes.length = 0; });
}

const encodes = (page) => page.evaluate(() => window.__encodes.map(({ type, quality, argCount }) => ({ type, quality, argCount })));
const closes = async (page) => (await commands(page, 'close_overlay')).length;
const saveButton = (page) => page.evaluate(() => {
  const b = document.getElementById('btn-save');
  return { disabled: b.disabled, opacity: b.style.opacity, icon: b.querySelector('svg') !== null };
});
const IDLE_SAVE_BUTTON = { disabled: false, opacity: '', icon: true };

// Runs the clock to just before and to exactly `ms` after now, reporting the close count at each.
async function closesAround(page, ms) {
  await page.clock.runFor(ms - 1);
  const before = await closes(page);
  await page.clock.runFor(1);
  return [before, await closes(page)];
}

test('export at scale 1.5: native size, offset and stroke widths', async () => {
  const { page } = await openOverlay(session, { viewport: { width: 800, height: 400 } });
  await pauseClock(page);
  await deliverGradient(page, { width: 1200, height: 600, mode: 'window', windowBounds: { x: 300, y: 150, width: 600, height: 300 } });
  await chooseTool(page, 'line');
  await chooseColor(page, '#ef4444');
  // Selection 200, 100, 400 x 200 CSS px; a width-4 line along y = 100 of the selection.
  await drag(page, [260, 200], [500, 200], { steps: 3 });
  await page.keyboard.press('Control+c');
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'copy_to_clipboard'));
  const [copy] = await commands(page, 'copy_to_clipboard');
  assert.deepEqual(copy.keys, ['dataUrl']);
  const column = [146, 147, 152, 153].map((y) => [300, y]);
  const image = await decodeImage(page, copy.args.dataUrl, [[0, 0], [599, 299], ...column]);
  assert.equal(image.type, 'image/png');
  assert.deepEqual([image.width, image.height], [600, 300]);
  assert.deepEqual(image.pixels.slice(0, 2), [screenAt(300, 150), screenAt(899, 449)], 'copied from 300, 150 of the frozen image');
  const red = [239, 68, 68, 255];
  assert.deepEqual(image.pixels.slice(2), [screenAt(600, 296), red, red, screenAt(600, 303)], 'a width-4 stroke is 6 native px wide');
});

test('copy, save and share commit an open text editor before they export', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  const cases = [['#btn-copy', 'copy_to_clipboard'], ['#btn-save', 'write_file'], ['#btn-whatsapp', 'share_whatsapp']];
  for (const [button, cmd] of cases) {
    await capture(page);
    await page.evaluate(() => window.__fakeHost.answer('get_save_path', { targetPath: '/s/a.png', format: 'png' }));
    await chooseColor(page, '#ffffff');
    await chooseTool(page, 'text');
    await page.mouse.click(120, 120);
    await page.clock.runFor(20);
    await page.keyboard.type('WWWW');
    await page.click(button);
    await page.waitForFunction((c) => window.__fakeHost.calls.some((call) => call.cmd === c), cmd);
    const [sent] = await commands(page, cmd);
    // The text starts 8 px right of and 6 px below the press; the gradient has no white there.
    const region = [];
    for (let y = 26; y < 42; y++) for (let x = 28; x < 68; x++) region.push([x, y]);
    const { pixels } = await decodeImage(page, sent.args.dataUrl, region);
    const white = pixels.filter(([r, g, b]) => r > 240 && g > 240 && b > 240).length;
    assert.ok(white > 20, `${cmd}: the committed text is in the export (${white} white pixels)`);
    assert.deepEqual((await annotationState(page)).annotations.map((r) => r.text), ['WWWW'], cmd);
    await page.clock.runFor(5000);
  }
});

// config → shutter gains played by a copy
const SHUTTER = [
  ['playShutterSound true', { general: { playShutterSound: true } }, [SHUTTER_GAIN]],
  ['playShutterSound absent', { general: {} }, [SHUTTER_GAIN]],
  ['no general group', {}, [SHUTTER_GAIN]],
  ['playShutterSound false', { general: { playShutterSound: false } }, []],
  ['a false-like value that is not false', { general: { playShutterSound: 0 } }, [SHUTTER_GAIN]],
];

test('copy: PNG whatever the configured format, the shutter unless it is exactly false, the toast, the close 250 ms later', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  for (const [name, general, gains] of SHUTTER) {
    await capture(page, { config: { ...general, save: { format: 'jpg', qualityLevel: 'high' } } });
    await page.evaluate(() => {
      window.__audio.nodes.length = 0;
      const original = window.pictornOverlay.copyToClipboard;
      window.pictornOverlay.copyToClipboard = (url) => {
        window.__soundsBeforeCopy = window.__audio.nodes.length;
        return original(url);
      };
    });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'copy_to_clipboard'));
    assert.deepEqual(await soundsPlayed(page), gains, name);
    if (gains.length) assert.ok(await page.evaluate(() => window.__soundsBeforeCopy) > 0, `${name}: sound started before the copy`);
    assert.deepEqual(await encodes(page), [{ type: 'image/png', quality: undefined, argCount: 1 }], name);
    assert.equal(await toast(page), 'Copied to clipboard', name);
    assert.deepEqual(await closesAround(page, 250), [0, 1], name);
  }
});

test('copy through each of its triggers: Enter, Ctrl+C, Cmd+C and the button', async () => {
  const { page } = await ready();
  for (const trigger of ['Enter', 'Control+c', 'Meta+c', 'button']) {
    await capture(page);
    if (trigger === 'button') await page.click('#btn-copy');
    else await page.keyboard.press(trigger);
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'copy_to_clipboard'));
    assert.equal((await commands(page, 'copy_to_clipboard')).length, 1, trigger);
  }
});

// A key can reach the page before the last moves and the release when frames are slow.
test('copy and save asked for while the button is still held wait for the release', async () => {
  const { page } = await ready();
  await page.evaluate(() => window.__fakeHost.answer('get_save_path', { canceled: true }));
  for (const [key, cmd] of [['Enter', 'copy_to_clipboard'], ['Control+c', 'copy_to_clipboard'], ['Control+s', 'get_save_path']]) {
    await capture(page);
    // A new selection from 20, 20, released at 320, 260.
    await page.mouse.move(20, 20);
    await page.mouse.down();
    await page.mouse.move(200, 150, { steps: 2 });
    await page.keyboard.press(key);
    await page.clock.runFor(50);
    assert.equal((await commands(page, cmd)).length, 0, `${key}: nothing while the button is held`);
    await page.mouse.move(320, 260, { steps: 2 });
    await page.mouse.up();
    await page.waitForFunction((c) => window.__fakeHost.calls.some((call) => call.cmd === c), cmd);
    assert.equal((await commands(page, cmd)).length, 1, key);
    if (cmd === 'copy_to_clipboard') {
      const [copy] = await commands(page, cmd);
      const image = await decodeImage(page, copy.args.dataUrl, []);
      assert.deepEqual([image.width, image.height], [300, 240], `${key}: the released selection is copied`);
    }
    await page.clock.runFor(5000);
  }
});

test('a rejected copy says so and leaves the overlay open with its annotations', async () => {
  const { page } = await ready();
  await chooseTool(page, 'rect');
  await drag(page, [150, 150], [250, 250]);
  await page.evaluate(() => window.__fakeHost.reject('copy_to_clipboard', 'Clipboard is busy'));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('overlay-toast').classList.contains('hidden'));
  assert.equal(await toast(page), 'Copy failed: Clipboard is busy');
  await page.clock.runFor(5000);
  assert.equal(await closes(page), 0);
  assert.equal((await annotationState(page)).annotations.length, 1);
});

test('without an active selection copy and share do nothing; save resolves a target, writes nothing and frees the guard', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  await deliverGradient(page);
  await page.clock.runFor(20);
  await page.evaluate(() => {
    window.__audio.nodes.length = 0;
    window.__fakeHost.calls.length = 0;
    window.__fakeHost.answer('get_save_path', { canceled: false, targetPath: '/home/u/Desktop/pictorn/a.png', format: 'png' });
  });
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+c');
  await page.evaluate(() => document.getElementById('btn-whatsapp').click());
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'get_save_path'));
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.cmd === 'get_save_path').length === 2);
  await page.clock.runFor(5000);
  assert.deepEqual((await calls(page)).map((c) => c.cmd), ['get_save_path', 'get_save_path']);
  assert.deepEqual(await soundsPlayed(page), []);
  assert.equal(await toast(page), null);
  assert.deepEqual(await saveButton(page), IDLE_SAVE_BUTTON);
});

// save config, reply format → formatOverride sent, encode asked for, qualityLevelOverride sent
const SAVE_FORMATS = [
  ['JPEG in capitals is sent as jpeg and exported as jpg', { format: 'JPEG', qualityLevel: 'high' }, undefined,
    'jpeg', { type: 'image/jpeg', quality: 1, argCount: 2 }, 'high'],
  ['WebP at low', { format: 'webp', qualityLevel: 'low' }, 'webp', 'webp', { type: 'image/webp', quality: 0.7, argCount: 2 }, 'low'],
  ['JPEG at medium', { format: 'jpg', qualityLevel: 'medium' }, 'jpg', 'jpg', { type: 'image/jpeg', quality: 0.9, argCount: 2 }, 'medium'],
  ['any other level is 0.90', { format: 'jpg', qualityLevel: 'best' }, 'jpg', 'jpg', { type: 'image/jpeg', quality: 0.9, argCount: 2 }, 'best'],
  ['levels compare exactly', { format: 'webp', qualityLevel: 'HIGH' }, 'webp', 'webp', { type: 'image/webp', quality: 0.9, argCount: 2 }, 'HIGH'],
  ['PNG has no quality', { format: 'png', qualityLevel: 'high' }, 'png', 'png', { type: 'image/png', quality: undefined, argCount: 1 }, 'high'],
  ['nothing configured: png and medium', undefined, undefined, 'png', { type: 'image/png', quality: undefined, argCount: 1 }, 'medium'],
  ['the reply\'s format wins, a leading dot dropped', { format: 'png' }, '.JPEG', 'png', { type: 'image/jpeg', quality: 0.9, argCount: 2 }, 'medium'],
];

test('save: the target is asked with the configured format, the export takes the reply\'s format and the configured quality', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  for (const [name, save, replyFormat, formatOverride, encode, qualityLevelOverride] of SAVE_FORMATS) {
    await capture(page, { config: save ? { save } : {} });
    await page.evaluate((format) => {
      const target = { canceled: false, targetPath: '/shots/shot.out' };
      if (format !== undefined) target.format = format;
      window.__fakeHost.answer('get_save_path', target);
      window.__fakeHost.answer('write_file', { success: true, fileName: 'shot.out' });
    }, replyFormat);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'write_file'));
    const sent = await calls(page);
    assert.deepEqual(sent.map((c) => c.cmd), ['get_save_path', 'write_file'], name);
    assert.deepEqual(sent[0].args, { options: { formatOverride } }, name);
    const { dataUrl, ...rest } = sent[1].args;
    assert.deepEqual(rest, { targetPath: '/shots/shot.out', options: { qualityLevelOverride } }, name);
    assert.equal(typeof dataUrl, 'string', name);
    assert.deepEqual(await encodes(page), [encode], name);
    assert.equal(await toast(page), 'Saved as shot.out', name);
    assert.deepEqual(await closesAround(page, 250), [0, 1], name);
  }
});

test('JPEG is exported over white; PNG keeps the transparency', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  for (const [format, expected] of [['jpg', 'white'], ['png', [0, 0, 0, 0]]]) {
    await capture(page, { config: { save: { format } }, transparent: { x: 100, y: 100, width: 50, height: 50 } });
    await page.evaluate(() => {
      window.__fakeHost.answer('get_save_path', { targetPath: '/shots/a', format: null });
      window.__fakeHost.answer('write_file', { success: true, fileName: 'a' });
    });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'write_file'));
    const [write] = await commands(page, 'write_file');
    const { pixels: [under] } = await decodeImage(page, write.args.dataUrl, [[20, 20]]);
    if (expected === 'white') assert.ok(under.slice(0, 3).every((v) => v >= 250) && under[3] === 255, `${format}: ${under}`);
    else assert.deepEqual(under, expected, format);
    await page.clock.runFor(250);
  }
});

// get_save_path answer, write_file answer → toast, its duration, whether the overlay closes, sound
const SAVE_OUTCOMES = [
  ['a cancelled dialog is silent', { answer: { canceled: true } }, null, null, 0, false, false],
  ['no reply is like a cancel', { answer: null }, null, null, 0, false, false],
  ['a target with an error', { answer: { error: 'Folder is not writable' } }, null, 'Error: Folder is not writable', 4000, false, false],
  ['a failed write', { answer: { targetPath: '/s/a.png' } }, { answer: { success: false, error: 'Disk full' } }, 'Save failed: Disk full', 4000, false, false],
  ['a failed write without a text', { answer: { targetPath: '/s/a.png' } }, { answer: { success: false } }, 'Save failed: Unknown error', 4000, false, false],
  ['no write reply', { answer: { targetPath: '/s/a.png' } }, { answer: null }, 'Save failed: Unknown error', 4000, false, false],
  ['a rejected write', { answer: { targetPath: '/s/a.png' } }, { reject: 'Invalid data URL' }, 'Save failed: Invalid data URL', 4000, false, false],
  ['a rejected target', { reject: 'Dialog failed' }, null, 'Save failed: Dialog failed', 4000, false, false],
  ['success', { answer: { targetPath: '/s/pictorn_1.png', format: 'png' } }, { answer: { success: true, fileName: 'pictorn_1.png' } },
    'Saved as pictorn_1.png', 3000, true, true],
];

test('save outcomes: toasts with their texts and durations, the close, the sound and the guard', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  for (const [name, target, write, text, duration, closesAfter, sound] of SAVE_OUTCOMES) {
    await capture(page);
    await page.evaluate(({ target, write }) => {
      window.__audio.nodes.length = 0;
      const set = (cmd, how) => {
        if (how && 'reject' in how) window.__fakeHost.reject(cmd, how.reject);
        else window.__fakeHost.answer(cmd, how ? how.answer : null);
      };
      set('get_save_path', target);
      set('write_file', write);
    }, { target, write });
    await page.click('#btn-save');
    const wrote = write !== null;
    await page.waitForFunction((cmd) => window.__fakeHost.calls.some((c) => c.cmd === cmd), wrote ? 'write_file' : 'get_save_path');
    if (text) await page.waitForFunction((t) => document.getElementById('toast-message').textContent === t, text);
    else await page.waitForFunction(() => !document.getElementById('btn-save').disabled);
    assert.equal(await toast(page), text, name);
    assert.deepEqual(await soundsPlayed(page), sound ? [SHUTTER_GAIN] : [], name);
    if (closesAfter) {
      assert.deepEqual(await closesAround(page, 250), [0, 1], name);
      assert.equal(await toast(page), text, `${name}: the toast outlives the close`);
      await page.clock.runFor(duration - 251);
      assert.equal(await toast(page), text, name);
    } else {
      assert.deepEqual(await saveButton(page), IDLE_SAVE_BUTTON, `${name}: button reset`);
      if (duration) {
        await page.clock.runFor(duration - 1);
        assert.equal(await toast(page), text, name);
      }
    }
    if (duration) {
      await page.clock.runFor(1);
      assert.equal(await toast(page), null, `${name}: hidden after ${duration} ms`);
    }
    if (!closesAfter) {
      // The guard is free again and the overlay kept its selection.
      await page.evaluate(() => { window.__fakeHost.calls.length = 0; });
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'get_save_path'));
      await page.clock.runFor(5000);
      assert.equal(await closes(page), 0, name);
    }
  }
});

test('save in flight: a second save is ignored; the button is dimmed and disabled only while writing; success keeps the guard until the close', async () => {
  const { page } = await ready();
  await hold(page, 'getSavePath');
  await page.keyboard.press('Control+s');
  await page.keyboard.press('Control+s');
  await page.click('#btn-save');
  assert.deepEqual(await heldCalls(page, 'getSavePath'), [[{ formatOverride: 'png' }]]);
  assert.deepEqual(await saveButton(page), IDLE_SAVE_BUTTON, 'the target is asked before anything is rendered');
  assert.deepEqual(await encodes(page), []);

  await hold(page, 'writeFile');
  await page.evaluate(() => window.__held.getSavePath.resolve({ targetPath: '/s/a.png', format: 'png' }));
  await page.waitForFunction(() => window.__held.writeFile.calls.length === 1);
  assert.deepEqual(await saveButton(page), { disabled: true, opacity: '0.5', icon: true });
  await page.keyboard.press('Control+s');
  assert.equal((await heldCalls(page, 'writeFile')).length, 1);

  await release(page, 'writeFile', { success: true, fileName: 'a.png' });
  await page.waitForFunction(() => document.getElementById('toast-message').textContent === 'Saved as a.png');
  await hold(page, 'getSavePath');
  await page.keyboard.press('Control+s');
  assert.deepEqual(await heldCalls(page, 'getSavePath'), [], 'the guard holds until the close');
  await page.clock.runFor(250);
  assert.deepEqual(await saveButton(page), IDLE_SAVE_BUTTON, 'the close resets the button');
});

// share_whatsapp answer → toast, close delay (null: stays open)
const SHARES = [
  ['staged and copied', { answer: { success: true, clipboardCopied: true } }, 'Image copied to clipboard! Paste (Ctrl+V) in WhatsApp', 800],
  ['only copied', { answer: { success: false, clipboardCopied: true } }, 'Image copied to clipboard! Paste (Ctrl+V) directly into WhatsApp', 1000],
  ['staged but not copied', { answer: { success: true, clipboardCopied: false } }, 'WhatsApp opened, but the image could not be copied to the clipboard', null],
  ['failed with a text', { answer: { success: false, clipboardCopied: false, error: 'Image decode error: bad' } }, 'WhatsApp: Image decode error: bad', null],
  ['failed without a text', { answer: { success: false, clipboardCopied: false } }, 'Could not launch WhatsApp', null],
  ['no reply', { answer: null }, 'Could not launch WhatsApp', null],
  ['rejected', { reject: 'Share is broken' }, 'WhatsApp share error: Share is broken', null],
];

test('share: PNG to share_whatsapp, the button dimmed while it runs, the toast and close by the reply, no sound', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  for (const [name, how, text, closeDelay] of SHARES) {
    await capture(page, { config: { save: { format: 'webp' } } });
    await page.evaluate(() => { window.__audio.nodes.length = 0; });
    await hold(page, 'shareWhatsApp');
    await page.click('#btn-whatsapp');
    const [[dataUrl]] = await heldCalls(page, 'shareWhatsApp');
    assert.match(dataUrl, /^data:image\/png;base64,/, name);
    const during = await page.evaluate(() => document.getElementById('btn-whatsapp').style.opacity);
    assert.equal(during, '0.7', name);
    assert.equal(await toast(page), 'Opening WhatsApp...', name);
    await page.evaluate(({ how }) => {
      const held = window.__held.shareWhatsApp;
      if ('reject' in how) held.resolve(Promise.reject(how.reject));
      else held.resolve(how.answer);
    }, { how });
    await page.waitForFunction((t) => document.getElementById('toast-message').textContent === t, text);
    assert.equal(await page.evaluate(() => document.getElementById('btn-whatsapp').style.opacity), '', name);
    assert.deepEqual(await soundsPlayed(page), [], name);
    if (closeDelay) {
      assert.deepEqual(await closesAround(page, closeDelay), [0, 1], name);
    } else {
      await page.clock.runFor(3999);
      assert.equal(await toast(page), text, `${name}: shown for 4000 ms`);
      await page.clock.runFor(1);
      assert.equal(await toast(page), null, name);
      assert.equal(await closes(page), 0, `${name}: stays open`);
    }
  }
});

// action that schedules a close, the fake host's answers for it, its delay
const DELAYED_CLOSES = [
  ['copy', (page) => page.keyboard.press('Enter'), {}, 250],
  ['save', (page) => page.keyboard.press('Control+s'),
    { get_save_path: { targetPath: '/s/a.png', format: 'png' }, write_file: { success: true, fileName: 'a.png' } }, 250],
  ['share', (page) => page.click('#btn-whatsapp'), { share_whatsapp: { success: true, clipboardCopied: true } }, 800],
  ['share with only the clipboard copy', (page) => page.click('#btn-whatsapp'),
    { share_whatsapp: { success: false, clipboardCopied: true } }, 1000],
];

test('an action\'s delayed close acts only while its capture is shown: after Escape it leaves alone the next capture', async () => {
  const { page } = await openOverlay(session);
  await pauseClock(page);
  for (const [name, act, answers, delay] of DELAYED_CLOSES) {
    await capture(page);
    await page.evaluate((answers) => {
      for (const [cmd, answer] of Object.entries(answers)) window.__fakeHost.answer(cmd, answer);
    }, answers);
    await act(page);
    await page.waitForFunction(() => !document.getElementById('overlay-toast').classList.contains('hidden')
      && !document.getElementById('toast-message').textContent.startsWith('Opening'));
    await page.keyboard.press('Escape');
    assert.equal(await closes(page), 1, `${name}: Escape closes`);
    await capture(page);
    await page.clock.runFor(delay + 100);
    assert.equal(await closes(page), 0, `${name}: the earlier close left the next capture alone`);
    assert.equal((await readOverlay(page)).frameShown, true, `${name}: the selection stays`);
    // Without a close in between the delayed close still comes.
    await act(page);
    await page.waitForFunction(() => !document.getElementById('toast-message').textContent.startsWith('Opening')
      && !document.getElementById('overlay-toast').classList.contains('hidden'));
    assert.deepEqual(await closesAround(page, delay), [0, 1], name);
  }
});

test('"Opening WhatsApp..." lasts 2500 ms; a new toast replaces the shown one and restarts the timer', async () => {
  const { page } = await ready();
  await hold(page, 'shareWhatsApp');
  await page.click('#btn-whatsapp');
  await page.clock.runFor(2499);
  assert.equal(await toast(page), 'Opening WhatsApp...');
  await page.clock.runFor(1);
  assert.equal(await toast(page), null);

  await hold(page, 'shareWhatsApp');
  await page.click('#btn-whatsapp');
  await page.clock.runFor(2000);
  await release(page, 'shareWhatsApp', { success: false, clipboardCopied: false });
  await page.waitForFunction(() => document.getElementById('toast-message').textContent === 'Could not launch WhatsApp');
  await page.clock.runFor(3999);
  assert.equal(await toast(page), 'Could not launch WhatsApp');
  await page.clock.runFor(1);
  assert.equal(await toast(page), null);
});

test('cancel and Escape close at once and release the page; tool and colour stay; a rejected close is not waited for', async () => {
  const { page, pageErrors } = await openOverlay(session);
  await pauseClock(page);
  for (const trigger of ['button', 'Escape', 'Shift+Escape']) {
    await capture(page);
    await page.evaluate(() => window.__fakeHost.reject('close_overlay', 'window gone'));
    await chooseColor(page, '#007aff');
    await chooseTool(page, 'rect');
    await drag(page, [150, 150], [250, 250]);
    await page.click('#btn-undo');
    await drag(page, [150, 150], [250, 250]);
    await chooseTool(page, 'text');
    await page.mouse.click(300, 300);
    if (trigger === 'button') await page.click('#btn-cancel');
    else await page.keyboard.press(trigger);
    const closed = await commands(page, 'close_overlay');
    assert.equal(closed.length, 1, trigger);
    assert.deepEqual(closed[0].args, {}, trigger);
    const after = await page.evaluate(() => {
      const bg = document.getElementById('bg-canvas');
      const ann = document.getElementById('annotation-canvas');
      return {
        bg: [bg.width, bg.height],
        ann: [ann.width, ann.height],
        boxHidden: document.getElementById('selection-box').classList.contains('hidden'),
        toolbarHidden: document.getElementById('floating-toolbar').classList.contains('hidden'),
        editorHidden: document.getElementById('text-editor-container').classList.contains('hidden'),
      };
    });
    after.screenImageSrc = await page.evaluate(() => import('/overlay/state.js').then((m) => m.page.screenImage.src));
    assert.deepEqual(after, {
      bg: [1, 1], ann: [1, 1], boxHidden: true, toolbarHidden: true, editorHidden: true, screenImageSrc: '',
    }, trigger);
    const state = await annotationState(page);
    assert.deepEqual([state.annotations, state.redoStack, state.activeTool, state.currentColor], [[], [], 'text', '#007aff'], trigger);
    await page.clock.runFor(5000);
    assert.equal((await commands(page, 'close_overlay')).length, 1, trigger);
  }
  assert.deepEqual(pageErrors, []);
});

test('with the text editor focused, Enter commits and Escape discards without copying or closing; a second Escape closes', async () => {
  const { page } = await ready();
  await chooseTool(page, 'text');
  await page.mouse.click(200, 200);
  await page.clock.runFor(20);
  await page.waitForFunction(() => document.activeElement === document.getElementById('text-annotation-input'));
  await page.keyboard.type('hello');
  await page.keyboard.press('Enter');
  await page.mouse.click(300, 300);
  await page.clock.runFor(20);
  await page.keyboard.type('gone');
  await page.keyboard.press('Escape');
  assert.deepEqual((await annotationState(page)).annotations.map((r) => r.text), ['hello']);
  assert.deepEqual((await calls(page)).map((c) => c.cmd), []);
  await page.keyboard.press('Escape');
  assert.deepEqual((await calls(page)).map((c) => c.cmd), ['close_overlay']);
});

// key (Playwright name) → the tool it chooses
const TOOL_KEYS = [
  ['p', 'pen'], ['l', 'line'], ['a', 'arrow'], ['r', 'rect'], ['o', 'ellipse'], ['t', 'text'], ['b', 'blur'], ['n', 'number'],
  ['v', 'select'], ['Shift+P', 'pen'], ['Control+v', 'select'], ['Control+b', 'blur'], ['Alt+o', 'ellipse'],
];

test('tool letters choose their tools whatever the modifiers, and an open editor is committed first', async () => {
  const { page } = await ready();
  for (const [key, tool] of TOOL_KEYS) {
    await page.keyboard.press(key);
    assert.equal((await annotationState(page)).activeTool, tool, key);
  }
  await page.keyboard.press('t');
  await page.mouse.click(200, 200);
  await page.clock.runFor(20);
  await page.keyboard.type('typed r');
  assert.equal((await annotationState(page)).activeTool, 'text', 'letters typed into the editor are text');
  await page.evaluate(() => document.getElementById('text-annotation-input').blur());
  await page.keyboard.press('r');
  const state = await annotationState(page);
  assert.equal(state.activeTool, 'rect');
  assert.deepEqual(state.annotations.map((r) => r.text), ['typed r']);
});

test('undo and redo keys: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Cmd works as Ctrl', async () => {
  const { page } = await ready();
  await chooseTool(page, 'number');
  for (const x of [150, 200, 250]) await page.mouse.click(x, 150);
  const count = async () => {
    const s = await annotationState(page);
    return [s.annotations.length, s.redoStack.length];
  };
  const steps = [['Control+z', [2, 1]], ['Meta+z', [1, 2]], ['Control+Shift+z', [2, 1]], ['Control+y', [3, 0]], ['Control+Shift+Z', [3, 0]]];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.deepEqual(await count(), expected, key);
  }
  assert.deepEqual(await canvasPixels(page, [[50, 40]]), [[255, 212, 0, 255]]);
});

// keydown fields → whether the default action is prevented (no selection, so the actions do nothing)
const DEFAULTS = [
  [{ key: 'Escape' }, false],
  [{ key: 'c', ctrlKey: true }, true],
  [{ key: 's', metaKey: true }, true],
  [{ key: 'Z', ctrlKey: true, shiftKey: true }, true],
  [{ key: 'z', ctrlKey: true }, true],
  [{ key: 'y', ctrlKey: true }, true],
  [{ key: 'Enter' }, true],
  [{ key: 'Enter', shiftKey: true }, true],
  [{ key: 'p' }, false],
  [{ key: 'v', ctrlKey: true }, false],
  [{ key: 'c' }, false],
  [{ key: 'x', ctrlKey: true }, false],
  [{ key: 'F5' }, false],
];

test('which keys keep their default action, and keys in text fields are left alone', async () => {
  const { page } = await openOverlay(session);
  const results = await page.evaluate((rows) => rows.map(([init]) => {
    const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  }), DEFAULTS);
  DEFAULTS.forEach(([init, prevented], i) => assert.equal(results[i], prevented, JSON.stringify(init)));

  const inFields = await page.evaluate(() => ['textarea', 'input'].map((tag) => {
    const field = document.createElement(tag);
    document.body.appendChild(field);
    const event = new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, bubbles: true, cancelable: true });
    field.dispatchEvent(event);
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    field.dispatchEvent(escape);
    field.remove();
    return event.defaultPrevented;
  }));
  assert.deepEqual(inFields, [false, false]);
  assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'close_overlay').length, 1, 'only the Escape on the page closed');
});
