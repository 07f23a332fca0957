// Reports the first key that reaches this page once its window is shown.
(function () {
  var host = window.__PICTORN__;
  window.addEventListener('keydown', function (e) {
    host.core.invoke('report', { name: 'key', value: e.key });
  }, { once: true });
  window.addEventListener('load', function () { host.core.invoke('report', { name: 'keys-ready', value: true }); });
})();
