// Injected at document start, like the native host's page API: one frozen
// global with a command part and an event part. Every invocation is recorded
// and answered from a table the test fills; events are emitted by the test.
(() => {
  const calls = [];
  const listeners = new Map();
  const answers = new Map();
  let inAnimationFrame = false;
  let nextEventId = 1;

  // Lets a test tell whether a command was sent from inside an animation frame.
  const nativeRaf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => nativeRaf((time) => {
    inAnimationFrame = true;
    try { callback(time); } finally { inAnimationFrame = false; }
  });

  function snapshotBackground() {
    const canvas = document.getElementById('bg-canvas');
    if (!canvas || canvas.width < 1 || canvas.height < 1) return null;
    const pixel = Array.from(canvas.getContext('2d').getImageData(0, 0, 1, 1).data);
    return { width: canvas.width, height: canvas.height, pixel };
  }

  function invoke(cmd, args) {
    calls.push({
      cmd,
      argCount: arguments.length,
      keys: args && typeof args === 'object' ? Object.keys(args) : null,
      args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)),
      inAnimationFrame,
      background: snapshotBackground(),
    });
    const answer = answers.get(cmd);
    if (answer && 'error' in answer) return Promise.reject(answer.error);
    return Promise.resolve(answer ? answer.value : null);
  }

  function listen(name, handler) {
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
    return Promise.resolve(() => {});
  }

  window.__fakeHost = {
    calls,
    answer(cmd, value) { answers.set(cmd, { value }); },
    reject(cmd, error) { answers.set(cmd, { error }); },
    listenerCount(name) { return (listeners.get(name) || []).length; },
    emit(name, payload) {
      const event = { event: name, id: nextEventId++, payload };
      for (const handler of listeners.get(name) || []) handler(event);
    },
    emitRaw(name, event) {
      for (const handler of listeners.get(name) || []) handler(event);
    },
  };

  Object.defineProperty(window, '__PICTORN__', {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({ listen }),
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
