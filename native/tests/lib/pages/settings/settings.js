// Calls the program's own commands through the page API and reports the answers.
(function () {
  var host = window.__PICTORN__;
  function attempt(cmd, args) {
    return host.core.invoke(cmd, args).then(function (value) { return { resolved: value }; },
                                            function (error) { return { rejected: error }; });
  }
  Promise.all([
    attempt('get_config', { configMgr: 'ignored', app: 1 }),
    attempt('Get_Config', {}),
    attempt('get_config ', {}),
    attempt('open_about'),
    attempt('open_about', new Uint8Array([1]))
  ]).then(function (answers) {
    return host.core.invoke('probe_report', { answers: answers });
  });
})();
