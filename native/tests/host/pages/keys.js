// Reports when this page has the keyboard focus, then the first key that reaches it.
(function () {
  var host = window.__PICTORN__;
  window.addEventListener('keydown', function (e) {
    host.core.invoke('report', { name: 'key', value: e.key });
  }, { once: true });
  window.addEventListener('focus', function () {
    host.core.invoke('report', { name: 'keys-focused', value: true });
  }, { once: true });
  window.addEventListener('load', function () { host.core.invoke('report', { name: 'keys-ready', value: true }); });
})();
