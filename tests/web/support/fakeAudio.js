// A recording stand-in for the Web Audio context: every node, parameter change,
// connection and start/stop lands in window.__audio.
(() => {
  const log = { contexts: 0, resumes: 0, nodes: [], failOn: null };
  window.__audio = log;

  function param(node, name) {
    const events = [];
    node[name + 'Events'] = events;
    return {
      setValueAtTime(value, time) { events.push(['set', value, time]); },
      exponentialRampToValueAtTime(value, time) { events.push(['ramp', value, time]); },
    };
  }

  function makeNode(kind, extra) {
    if (log.failOn === kind) throw new Error('cannot create ' + kind);
    const node = { kind, id: log.nodes.length, connectedTo: null, ...extra };
    node.connect = (target) => { node.connectedTo = target.id; };
    log.nodes.push(node);
    return node;
  }

  class FakeAudioContext {
    constructor() {
      log.contexts += 1;
      this.state = 'suspended';
      this.currentTime = 10;
      this.destination = { id: 'destination' };
    }
    resume() { log.resumes += 1; return new Promise(() => {}); }
    createGain() {
      const node = makeNode('gain', {});
      node.gain = param(node, 'gain');
      return node;
    }
    createOscillator() {
      const node = makeNode('oscillator', { type: 'sine', startAt: null, stopAt: null });
      node.frequency = param(node, 'frequency');
      node.start = (t) => { node.startAt = t; };
      node.stop = (t) => { node.stopAt = t; };
      return node;
    }
  }

  window.AudioContext = FakeAudioContext;
  window.webkitAudioContext = undefined;
})();
