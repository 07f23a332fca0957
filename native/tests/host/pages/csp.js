// Records what the content security policy let through on this page.
(function () {
  // The preload scanner may report a blocked script once more; each counts once.
  var violations = [];
  document.addEventListener('securitypolicyviolation', function (e) {
    var seen = e.effectiveDirective + ' ' + e.blockedURI;
    if (violations.indexOf(seen) < 0) violations.push(seen);
  });
  window.addEventListener('load', function () {
    var image = new Image();
    var finish = function (loaded) {
      window.__PICTORN__.core.invoke('report', { name: 'csp', value: {
        inlineRan: window.inlineRan === true,
        remoteRan: window.remoteRan === true,
        violations: violations.slice().sort(),
        dataImage: loaded
      } }).then(function () { window.__PICTORN__.core.invoke('report', { name: 'csp-done', value: true }); });
    };
    image.onload = function () { finish(true); };
    image.onerror = function () { finish(false); };
    image.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAABmJLR0QA/wD/AP+gvaeTAAAADUlEQVQI12P4z8DwHwAFAAH/cpxSZwAAACV0RVh0ZGF0ZTpjcmVhdGUAMjAyNi0xMi0yMVQxNTozMzo0OSswMDowMPbNxN0AAAAldEVYdGRhdGU6bW9kaWZ5ADIwMjYtMTItMjFUMTU6MzM6NDkrMDA6MDCHkHxhAAAAAElFTkSuQmCC';
  });
})();
