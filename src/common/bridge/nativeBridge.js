// Page bridge: the one place where page code meets the native side.
// Classic script, loaded before each page's own script. It keeps no state and
// looks the host's functions up afresh on every call, so a page API injected
// late (or replaced) is still found.
(function () {
  'use strict';

  var LOG_TAG = '[Bridge]';
  // The host injects one frozen global with a command part and an event part:
  //   window.__PICTORN__.core.invoke(cmd, args) -> Promise
  //   window.__PICTORN__.event.listen(name, handler) -> Promise<unlisten>
  var HOST_API_NAME = '__PICTORN__';

  function hostApi() {
    var api = window[HOST_API_NAME];
    return api && typeof api === 'object' ? api : null;
  }

  function getHostInvoke() {
    var api = hostApi();
    var core = api && api.core;
    return core && typeof core.invoke === 'function' ? core.invoke : null;
  }

  function getHostListen() {
    var api = hostApi();
    var event = api && api.event;
    return event && typeof event.listen === 'function' ? event.listen : null;
  }

  async function safeInvoke(cmd, args) {
    if (args === undefined) args = {};
    var invoke = getHostInvoke();
    if (!invoke) {
      console.warn(LOG_TAG + ' Host runtime unavailable, cannot invoke "' + cmd + '"');
      return null;
    }
    try {
      return await invoke(cmd, args);
    } catch (error) {
      console.error(LOG_TAG + ' Error invoking ' + cmd + ':', error);
      throw error;
    }
  }

  // First source that is present and truthy (empty text, 0 and null count as absent).
  function firstOf(sources, fallback) {
    for (var i = 0; i < sources.length; i++) {
      if (sources[i]) return sources[i];
    }
    return fallback;
  }

  function reshapeInitCapture(eventPayload) {
    var payload = eventPayload || {};
    var record = payload.captureData || payload.capture_data || {};
    var captureData = {
      mode: firstOf([record.mode, payload.mode], 'region'),
      captureDataUrl: firstOf(
        [record.captureDataUrl, record.capture_data_url, payload.captureDataUrl, payload.data_url], ''),
      width: firstOf([record.width, payload.width], 0),
      height: firstOf([record.height, payload.height], 0),
      latencyMs: firstOf([record.latencyMs, record.latency_ms], 0),
    };
    // Passed on as it came: an object, null, or absent when the record has none.
    if (record.windowBounds !== undefined) captureData.windowBounds = record.windowBounds;
    return { captureData: captureData, config: payload.config || {} };
  }

  function listenTo(eventName, handler) {
    var listen = getHostListen();
    if (!listen) return;
    // The unlisten handle is never used: each page subscribes once per load.
    var pending = listen(eventName, handler);
    if (pending && typeof pending.catch === 'function') pending.catch(function () {});
  }

  window.pictornSettings = {
    getConfig: function () { return safeInvoke('get_config', {}); },
    updateConfig: function (partial) { return safeInvoke('update_config', { partial: partial }); },
    updateShortcut: function (action, key, enabled) {
      return safeInvoke('update_shortcut', { action: action, key: key, enabled: enabled });
    },
    resetConfig: function () { return safeInvoke('reset_config', {}); },
    getHotkeyStatus: function () { return safeInvoke('get_hotkey_status', {}); },
    resetHotkeys: function () { return safeInvoke('reset_hotkeys', {}); },
    openDesktopFolder: function () { return safeInvoke('open_desktop_folder', {}); },
    selectSaveFolder: function () { return safeInvoke('select_save_folder', {}); },
    openFolder: function (folderPath) { return safeInvoke('open_folder', { folderPath: folderPath }); },
    openAbout: function () { return safeInvoke('open_about', {}); },
    openUrl: function (url) { return safeInvoke('open_url', { url: url }); },
    getSystemInfo: function () { return safeInvoke('get_system_info', {}); },
    onReopened: function (cb) {
      listenTo('settings-reopened', function () { cb(); });
    },
  };

  window.pictornOverlay = {
    onInitCapture: function (callback) {
      listenTo('init-capture', function (event) {
        callback(reshapeInitCapture(event ? event.payload : undefined));
      });
    },
    closeOverlay: function () { return safeInvoke('close_overlay', {}); },
    revealOverlay: function () { return safeInvoke('reveal_overlay', {}); },
    getSavePath: function (options) {
      // Without options no key is sent at all: the native side then resolves
      // the target from the configuration alone.
      return safeInvoke('get_save_path', options === undefined ? {} : { options: options });
    },
    writeFile: function (targetPath, dataUrl, options) {
      return safeInvoke('write_file', { targetPath: targetPath, dataUrl: dataUrl, options: options });
    },
    copyToClipboard: function (dataUrl) { return safeInvoke('copy_to_clipboard', { dataUrl: dataUrl }); },
    shareWhatsApp: function (dataUrl) { return safeInvoke('share_whatsapp', { dataUrl: dataUrl }); },
    shareScreenshot: function (dataUrl) { return safeInvoke('share_whatsapp', { dataUrl: dataUrl }); },
    copyFilePath: function (dataUrl) { return safeInvoke('copy_file_path', { dataUrl: dataUrl }); },
    // save_screenshot resolves the target itself; write_file would refuse an empty path.
    saveScreenshot: function (dataUrl, options) {
      return safeInvoke('save_screenshot', { dataUrl: dataUrl, options: options });
    },
  };

  window.getHostInvoke = getHostInvoke;
  window.getHostListen = getHostListen;
  window.safeInvoke = safeInvoke;
})();
