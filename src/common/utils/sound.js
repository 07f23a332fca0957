// Camera-shutter sound synthesised with Web Audio at each use; nothing recorded is loaded.

let audioCtx = null;

function getAudioContext() {
  if (!audioCtx) {
    const Ctor = window.AudioContext || window.webkitAudioContext;
    if (!Ctor) return null;
    audioCtx = new Ctor();
  }
  // A context made before a user gesture starts suspended; scheduling goes on
  // without waiting for the resume.
  if (audioCtx.state === 'suspended') {
    const resumed = audioCtx.resume();
    if (resumed && typeof resumed.catch === 'function') resumed.catch(() => {});
  }
  return audioCtx;
}

function voice(ctx, destination, { type, startAt, stopAt, freqFrom, freqTo, freqRampEnd, gainFrom, gainRampEnd }) {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = type;
  osc.frequency.setValueAtTime(freqFrom, startAt);
  osc.frequency.exponentialRampToValueAtTime(freqTo, freqRampEnd);
  gain.gain.setValueAtTime(gainFrom, startAt);
  gain.gain.exponentialRampToValueAtTime(0.001, gainRampEnd);
  osc.connect(gain);
  gain.connect(destination);
  osc.start(startAt);
  osc.stop(stopAt);
}

export function playShutterSound(volume = 0.8) {
  try {
    const ctx = getAudioContext();
    if (!ctx) return;
    const t0 = ctx.currentTime;
    const t1 = t0 + 0.038;

    const master = ctx.createGain();
    master.gain.setValueAtTime(volume * 0.7, t0);
    master.connect(ctx.destination);

    // Blade opening.
    voice(ctx, master, {
      type: 'triangle', startAt: t0, stopAt: t0 + 0.04,
      freqFrom: 2400, freqTo: 600, freqRampEnd: t0 + 0.03,
      gainFrom: 0.8, gainRampEnd: t0 + 0.035,
    });
    // Curtain closing.
    voice(ctx, master, {
      type: 'square', startAt: t1, stopAt: t1 + 0.07,
      freqFrom: 1400, freqTo: 200, freqRampEnd: t1 + 0.05,
      gainFrom: 0.6, gainRampEnd: t1 + 0.06,
    });
    // Thud.
    voice(ctx, master, {
      type: 'sine', startAt: t1, stopAt: t1 + 0.09,
      freqFrom: 320, freqTo: 80, freqRampEnd: t1 + 0.07,
      gainFrom: 0.7, gainRampEnd: t1 + 0.08,
    });
  } catch (error) {
    console.warn('[Sound] WebAudio play error:', error);
  }
}

export function playClickSound(volume = 0.5) {
  try {
    const ctx = getAudioContext();
    if (!ctx) return;
    const t0 = ctx.currentTime;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'sine';
    osc.frequency.setValueAtTime(1200, t0);
    osc.frequency.exponentialRampToValueAtTime(400, t0 + 0.02);
    gain.gain.setValueAtTime(volume * 0.3, t0);
    gain.gain.exponentialRampToValueAtTime(0.001, t0 + 0.025);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(t0);
    osc.stop(t0 + 0.03);
  } catch {
    // A click is decoration only.
  }
}
