// Exercises the injected page API and reports every finding through the `report` command.
(function () {
  var host = window.__PICTORN__;
  var pending = [];
  function report(name, value) {
    return host.core.invoke('report', { name: name, value: value });
  }
  function outcome(promise) {
    return promise.then(function (value) { return { resolved: value }; },
                        function (error) { return { rejected: error, type: typeof error }; });
  }
  function step(name, promise) { pending.push(outcome(promise).then(function (o) { return report(name, o); })); }

  report('shape', {
    frozen: Object.isFrozen(host) && Object.isFrozen(host.core) && Object.isFrozen(host.event),
    invoke: typeof host.core.invoke, listen: typeof host.event.listen, open: typeof host.shell.open,
    replaceable: (function () { try { window.__PICTORN__ = null; } catch (e) {} return window.__PICTORN__ === null; })()
  });
  step('echo', host.core.invoke('echo', { text: 'h\u00e9llo', n: 3, missing: undefined }));
  step('no-args', host.core.invoke('echo'));
  step('unknown', host.core.invoke('ECHO', {}));
  step('fail', host.core.invoke('fail', {}));
  step('bytes', host.core.invoke('echo', new Uint8Array([1, 2, 3])));
  step('shell-refused', host.core.invoke('plugin:shell|open', { path: 'file:///etc/passwd' }));
  step('missing', fetch('missing.txt').then(function (r) { return r.status; }));
  step('undecodable', Promise.all(['api.html%00', 'api.html%zz', '%00', '/'].map(function (path) {
    return fetch(path).then(function (r) { return r.status; });
  })));
  step('css', fetch('style.css').then(function (r) { return r.headers.get('content-type'); }));
  step('html-csp', fetch('api.html').then(function (r) { return r.headers.get('content-security-policy'); }));

  // Message texts posted straight to the channel, as any script in the page can.
  function post(text) {
    return window.webkit.messageHandlers.pictorn.postMessage(text).then(function (reply) { return JSON.parse(reply); });
  }
  function nested(levels) {
    return '{"cmd":"echo","args":{"partial":' + '['.repeat(levels) + ']'.repeat(levels) + '}}';
  }
  step('deep', post(nested(100000)));
  step('nested', post(nested(254)).then(function (answer) { return answer.ok; }));

  var early = new Promise(function (resolve) {
    host.event.listen('early', function (e) { resolve(e.payload); });
  });
  var ping = new Promise(function (resolve) {
    host.event.listen('ping', function (e) { resolve({ event: e.event, payload: e.payload }); });
  });
  // Unlistening the only handler and listening again leaves the page listening.
  var again = new Promise(function (resolve) {
    host.event.listen('again', function () { resolve('the removed handler'); }).then(function (unlisten) {
      unlisten();
      host.event.listen('again', function (e) { resolve(e.payload); });
    });
  });
  step('early', early);
  step('ping', ping);
  step('again', again);
  host.event.listen('ignored', function () { throw new Error('a failing listener'); });

  // Links for a new window open through the shell, unless the page cancelled the click.
  function link(address, cancel) {
    var a = document.createElement('a');
    a.href = address;
    a.target = '_blank';
    if (cancel) a.addEventListener('click', function (e) { e.preventDefault(); });
    document.body.appendChild(a);
    a.click();
  }

  window.addEventListener('load', function () {
    link('https://example.com/cancelled', true);
    link('file:///etc/passwd', false);
    link('https://example.com/opened', false);
    report('ready', true).then(function () {
      return Promise.all(pending);
    }).then(function () { report('done', true); });
  });
})();
