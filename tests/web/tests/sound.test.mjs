import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSession, consoleEntries } from '../support/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_AUDIO = fs.readFileSync(path.join(here, '../support/fakeAudio.js'), 'utf8');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

async function openSoundPage({ audio = true } = {}) {
  const opened = await session.open('/__test__/sound.html', {
    host: false,
    beforeLoad: async (page) => {
      if (audio) await page.addInitScript({ content: FAKE_AUDIO });
      else await page.addInitScript(() => { window.AudioContext = undefined; window.webkitAudioContext = undefined; });
    },
  });
  await opened.page.waitForSelector('html[data-ready="yes"]', { state: 'attached' });
  return opened;
}

const close = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} != ${expected}`);

function assertEvents(actual, expected, what) {
  assert.equal(actual.length, expected.length, what);
  expected.forEach(([kind, value, time], i) => {
    assert.equal(actual[i][0], kind, what);
    close(actual[i][1], value, `${what} value`);
    close(actual[i][2], time, `${what} time`);
  });
}

const T0 = 10;
const T1 = T0 + 0.038;
// wave, frequency events, gain events, start, stop
const VOICES = [
  ['triangle', [['set', 2400, T0], ['ramp', 600, T0 + 0.03]], [['set', 0.8, T0], ['ramp', 0.001, T0 + 0.035]], T0, T0 + 0.04],
  ['square', [['set', 1400, T1], ['ramp', 200, T1 + 0.05]], [['set', 0.6, T1], ['ramp', 0.001, T1 + 0.06]], T1, T1 + 0.07],
  ['sine', [['set', 320, T1], ['ramp', 80, T1 + 0.07]], [['set', 0.7, T1], ['ramp', 0.001, T1 + 0.08]], T1, T1 + 0.09],
];

test('the shutter at volume 0.4: master gain 0.28 and the three voices on schedule', async () => {
  const { page } = await openSoundPage();
  const audio = await page.evaluate(() => { window.sound.playShutterSound(0.4); return window.__audio; });
  const masters = audio.nodes.filter((n) => n.kind === 'gain' && n.connectedTo === 'destination');
  assert.equal(masters.length, 1);
  const master = masters[0];
  assertEvents(master.gainEvents, [['set', 0.28, T0]], 'master');

  const oscillators = audio.nodes.filter((n) => n.kind === 'oscillator');
  assert.equal(oscillators.length, VOICES.length);
  VOICES.forEach(([wave, freq, gain, start, stop], i) => {
    const osc = oscillators[i];
    const voiceGain = audio.nodes[osc.connectedTo];
    assert.equal(osc.type, wave);
    assertEvents(osc.frequencyEvents, freq, `${wave} frequency`);
    assert.equal(voiceGain.kind, 'gain');
    assert.equal(voiceGain.connectedTo, master.id, `${wave} feeds the master`);
    assertEvents(voiceGain.gainEvents, gain, `${wave} gain`);
    close(osc.startAt, start, `${wave} start`);
    close(osc.stopAt, stop, `${wave} stop`);
  });
});

test('the default volume gives a master gain of 0.56', async () => {
  const { page } = await openSoundPage();
  const audio = await page.evaluate(() => { window.sound.playShutterSound(); return window.__audio; });
  const master = audio.nodes.find((n) => n.kind === 'gain' && n.connectedTo === 'destination');
  assertEvents(master.gainEvents, [['set', 0.56, T0]], 'master');
});

test('two plays share one context, each with its own nodes, resuming a suspended context each time', async () => {
  const { page } = await openSoundPage();
  const audio = await page.evaluate(() => {
    window.sound.playShutterSound(0.4);
    window.sound.playShutterSound(0.4);
    return window.__audio;
  });
  assert.equal(audio.contexts, 1);
  assert.equal(audio.resumes, 2);
  assert.equal(audio.nodes.filter((n) => n.kind === 'oscillator').length, 6);
  assert.equal(audio.nodes.filter((n) => n.kind === 'gain').length, 8);
});

test('a failure while building is a warning and nothing more; no audio at all is silent', async () => {
  const failing = await openSoundPage();
  const threw = await failing.page.evaluate(() => {
    window.__audio.failOn = 'oscillator';
    try { window.sound.playShutterSound(0.4); return false; } catch { return true; }
  });
  assert.equal(threw, false);
  const lines = await consoleEntries(failing.consoleLines);
  assert.equal(lines.length, 1);
  assert.equal(lines[0].type, 'warning');
  assert.equal(lines[0].args[0], '[Sound] WebAudio play error:');

  const silent = await openSoundPage({ audio: false });
  await silent.page.evaluate(() => { window.sound.playShutterSound(0.4); window.sound.playClickSound(); });
  assert.deepEqual(await consoleEntries(silent.consoleLines), []);
  assert.deepEqual(silent.pageErrors, []);
});
