// Settings page controller. Classic script, loaded after the page bridge.
// Every value shown comes from the native side and every change goes straight
// back to it; the page keeps nothing that outlives a reload.
'use strict';

var BRANDING_URL = 'https://quillomarten.com';
var RECORD_BADGE_IDLE = 'Edit';
var RECORD_BADGE_RECORDING = 'Press keys...';
var EMPTY_SHORTCUT_TEXT = 'None';
var RESET_HOTKEYS_QUESTION = 'Reset keyboard shortcuts to default combinations?';
var RESET_DEFAULTS_QUESTION = 'Restore all pictorn settings to factory defaults?';
var RESET_DEFAULTS_DONE = 'Settings restored to defaults.';

// Toggle id -> key in the configuration's `general` group.
var GENERAL_TOGGLES = [
  ['gen-start-windows', 'startWithWindows'],
  ['gen-tray-icon', 'showTrayIcon'],
  ['gen-minimize-tray', 'minimizeToTray'],
  ['gen-close-tray', 'closeToTray'],
  ['gen-show-notification', 'showNotification'],
  ['gen-shutter-sound', 'playShutterSound'],
];

// Select id -> key in the configuration's `save` group.
var SAVE_SELECTS = [
  ['save-format', 'format'],
  ['save-quality-level', 'qualityLevel'],
];

var HOTKEY_ACTIONS = ['captureRegion', 'captureFullscreen', 'captureWindow'];

var MODIFIER_KEYS = ['Control', 'Alt', 'Shift', 'Meta'];

// Names a press of the Windows key may carry. WebKitGTK reports it as "Super"
// (or "OS"/"Meta" on other setups) without setting metaKey, neither on the key
// itself nor on the keys pressed while it is held, so the page follows it itself.
var WINDOWS_KEY_NAMES = ['Super', 'OS', 'Meta'];

// Whether a Windows key is held down now, as seen from its key events.
var windowsKeyHeld = false;

// The action whose shortcut is being recorded, or null.
var activeRecordingAction = null;

// What each select showed before its latest change, so that a change the
// native side refused can be put back.
var shownSelectValues = {};

function bridge() {
  return window.pictornSettings;
}

function bridgeOffers(method) {
  var api = bridge();
  return !!api && typeof api[method] === 'function';
}

function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

function shortcutTextElement(action) {
  return document.getElementById('key-' + action);
}

function shortcutToggle(action) {
  return document.getElementById('chk-' + action);
}

function recorderBox(action) {
  return document.querySelector('.hotkey-recorder[data-action="' + action + '"]');
}

function shortcutDisplayText(key) {
  return typeof key === 'string' && key !== '' ? key : EMPTY_SHORTCUT_TEXT;
}

function showBanner(text) {
  document.getElementById('conflict-text').textContent = text;
  document.getElementById('hotkey-conflict-banner').classList.remove('hidden');
}

function hideBanner() {
  document.getElementById('hotkey-conflict-banner').classList.add('hidden');
}

// Shows one group of `HotkeysConfig` items in their rows; actions without a row are skipped.
function showHotkeys(hotkeys) {
  if (!hotkeys || typeof hotkeys !== 'object') return;
  Object.keys(hotkeys).forEach(function (action) {
    var text = shortcutTextElement(action);
    var toggle = shortcutToggle(action);
    var item = hotkeys[action];
    if (!text || !toggle || !item || typeof item !== 'object') return;
    text.textContent = shortcutDisplayText(item.key);
    toggle.checked = item.enabled === true;
  });
}

function formatOptionValue(format) {
  var value = (typeof format === 'string' ? format : '').toLowerCase();
  if (value === '') return 'png';
  if (value === 'jpeg') return 'jpg';
  return value;
}

function populateUI(config) {
  if (!config || typeof config !== 'object') return;

  var general = config.general;
  if (general && typeof general === 'object') {
    GENERAL_TOGGLES.forEach(function (entry) {
      document.getElementById(entry[0]).checked = general[entry[1]] === true;
    });
  }

  showHotkeys(config.hotkeys);

  var save = config.save;
  if (save && typeof save === 'object') {
    if (save.saveMode === 'desktop') {
      document.getElementById('mode-desktop').checked = true;
    } else {
      document.getElementById('mode-ask').checked = true;
    }

    // A value that matches no option leaves the select without a selection.
    var formatSelect = document.getElementById('save-format');
    formatSelect.value = formatOptionValue(save.format);
    var qualitySelect = document.getElementById('save-quality-level');
    qualitySelect.value = typeof save.qualityLevel === 'string' && save.qualityLevel !== ''
      ? save.qualityLevel : 'medium';
    rememberSelectValues();

    if (typeof save.desktopFolder === 'string' && save.desktopFolder !== '') {
      document.getElementById('desktop-folder-path').textContent = save.desktopFolder;
    }
  }
}

function rememberSelectValues() {
  SAVE_SELECTS.forEach(function (entry) {
    shownSelectValues[entry[0]] = document.getElementById(entry[0]).value;
  });
}

async function checkHotkeyStatus() {
  try {
    var report = await bridge().getHotkeyStatus();
    var texts = [];
    var conflicts = report.internalConflicts;
    if (Array.isArray(conflicts) && conflicts.length > 0) {
      texts.push('Duplicate shortcut detected for: ' +
        conflicts.map(function (conflict) { return conflict.key; }).join(', '));
    }
    var statusMap = report.statusMap && typeof report.statusMap === 'object' ? report.statusMap : {};
    Object.keys(statusMap).forEach(function (action) {
      var status = statusMap[action];
      if (status && status.enabled && !status.registered) {
        texts.push('"' + status.key + '" is in use by Windows or another app.');
      }
    });
    if (texts.length > 0) {
      showBanner(texts.join(' '));
    } else {
      hideBanner();
    }
  } catch (ignored) {
    // A failed status request leaves the banner as it was.
  }
}

// Sends one single-key partial update. A change the native side refused is put
// back on the page and its reason shown, so no control claims a value that was
// never stored. `stillShowsChange` tells whether the control still shows this
// change (a later change by the user is left alone).
async function sendPartial(partial, stillShowsChange, undoChange) {
  try {
    await bridge().updateConfig(partial);
  } catch (error) {
    if (stillShowsChange()) undoChange();
    window.alert(errorText(error));
  }
}

function onGeneralToggleChanged(toggle, configKey) {
  var state = toggle.checked;
  var general = {};
  general[configKey] = state;
  return sendPartial({ general: general },
    function () { return toggle.checked === state; },
    function () { toggle.checked = !state; });
}

function onSaveModeChanged(radio) {
  if (!radio.checked) return undefined;
  var other = document.getElementById(radio.id === 'mode-desktop' ? 'mode-ask' : 'mode-desktop');
  return sendPartial({ save: { saveMode: radio.value } },
    function () { return radio.checked; },
    function () { other.checked = true; });
}

function onSaveSelectChanged(select, configKey) {
  var value = select.value;
  var previous = shownSelectValues[select.id];
  shownSelectValues[select.id] = value;
  var save = {};
  save[configKey] = value;
  return sendPartial({ save: save },
    function () { return select.value === value; },
    function () {
      select.value = previous;
      shownSelectValues[select.id] = select.value;
    });
}

async function onShortcutToggleChanged(action) {
  var toggle = shortcutToggle(action);
  var enabled = toggle.checked;
  var key = shortcutTextElement(action).textContent;
  var result = await bridge().updateShortcut(action, key, enabled);
  if (!result.success) {
    // Disabling can fail too (the configuration could not be stored); the
    // binding then stays active, so the toggle must say so.
    toggle.checked = !enabled;
    window.alert(result.error);
  }
  checkHotkeyStatus();
}

async function onSelectSaveFolder() {
  if (!bridgeOffers('selectSaveFolder')) return;
  try {
    var folder = await bridge().selectSaveFolder();
    if (typeof folder === 'string' && folder !== '') {
      document.getElementById('desktop-folder-path').textContent = folder;
    }
  } catch (error) {
    console.error('[Settings] Error selecting save folder:', error);
  }
}

function onOpenDesktopFolder() {
  if (!bridgeOffers('openDesktopFolder')) return undefined;
  return bridge().openDesktopFolder();
}

async function onResetHotkeys() {
  if (!window.confirm(RESET_HOTKEYS_QUESTION)) return;
  var hotkeys = await bridge().resetHotkeys();
  showHotkeys(hotkeys);
  checkHotkeyStatus();
}

async function onResetDefaults() {
  if (!window.confirm(RESET_DEFAULTS_QUESTION)) return;
  var config = await bridge().resetConfig();
  populateUI(config);
  checkHotkeyStatus();
  await afterRepaint();
  window.alert(RESET_DEFAULTS_DONE);
}

// An alert blocks the page before it repaints (WebKitGTK), so one that reports
// a change waits until the switches have slid over and a frame showing the
// result has been drawn. A hidden page draws no frames and waits for nothing.
function afterRepaint() {
  if (document.visibilityState === 'hidden') return Promise.resolve();
  var sliding = typeof document.getAnimations === 'function' ? document.getAnimations().filter(function (animation) {
    return animation.effect && isFinite(animation.effect.getComputedTiming().endTime);
  }) : [];
  return Promise.all(sliding.map(function (animation) {
    return animation.finished.catch(function () {});
  })).then(function () {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { requestAnimationFrame(function () { resolve(); }); });
    });
  });
}

function onBrandingClick(event) {
  // Opened through open_url alone; the shell's own link handler skips a
  // click whose default action is already cancelled.
  event.preventDefault();
  if (!bridgeOffers('openUrl')) return;
  var pending = bridge().openUrl(BRANDING_URL);
  if (pending && typeof pending.catch === 'function') pending.catch(function () {});
}

function startRecording(action) {
  stopRecording();
  var box = recorderBox(action);
  if (!box) return;
  activeRecordingAction = action;
  box.classList.add('recording');
  box.querySelector('.record-badge').textContent = RECORD_BADGE_RECORDING;
}

function stopRecording() {
  if (activeRecordingAction === null) return;
  var box = recorderBox(activeRecordingAction);
  if (box) {
    box.classList.remove('recording');
    box.querySelector('.record-badge').textContent = RECORD_BADGE_IDLE;
  }
  activeRecordingAction = null;
}

function recordedKeyName(key) {
  if (key === 'PrintScreen' || key === 'Snapshot') return 'PrintScreen';
  if (typeof key === 'string' && key.length === 1) return key.toUpperCase();
  return key;
}

function heldModifiers(event) {
  var modifiers = [];
  if (event.ctrlKey) modifiers.push('Ctrl');
  if (event.altKey) modifiers.push('Alt');
  if (event.shiftKey) modifiers.push('Shift');
  if (event.metaKey || windowsKeyHeld) modifiers.push('Command');
  return modifiers;
}

async function completeRecording(action, combination) {
  stopRecording();
  var text = shortcutTextElement(action);
  var shownBefore = text.textContent;
  var result = await bridge().updateShortcut(action, combination, true);
  if (result.success) {
    text.textContent = result.key;
    shortcutToggle(action).checked = true;
    checkHotkeyStatus();
  } else {
    // No status refresh here: it would hide the reason again as soon as it
    // answered; the banner is rewritten by the next refresh.
    text.textContent = result.previousKey !== null && result.previousKey !== undefined
      ? result.previousKey : shownBefore;
    showBanner(result.error);
  }
}

function isWindowsKey(event) {
  return WINDOWS_KEY_NAMES.indexOf(event.key) !== -1;
}

function onRecorderKeyDown(event) {
  if (isWindowsKey(event)) windowsKeyHeld = true;
  if (activeRecordingAction === null) return undefined;
  event.preventDefault();
  event.stopPropagation();

  if (event.key === 'Escape') {
    stopRecording();
    return undefined;
  }

  var modifiers = heldModifiers(event);
  var keyName = recordedKeyName(event.key);
  // A combination needs a key besides the modifiers: keep waiting.
  if (MODIFIER_KEYS.indexOf(event.key) !== -1 || isWindowsKey(event)) return undefined;

  return completeRecording(activeRecordingAction, modifiers.concat([keyName]).join('+'));
}

function initEventListeners() {
  GENERAL_TOGGLES.forEach(function (entry) {
    var toggle = document.getElementById(entry[0]);
    toggle.addEventListener('change', function () { onGeneralToggleChanged(toggle, entry[1]); });
  });

  document.querySelectorAll('input[name="saveMode"]').forEach(function (radio) {
    radio.addEventListener('change', function () { onSaveModeChanged(radio); });
  });

  SAVE_SELECTS.forEach(function (entry) {
    var select = document.getElementById(entry[0]);
    select.addEventListener('change', function () { onSaveSelectChanged(select, entry[1]); });
  });
  rememberSelectValues();

  HOTKEY_ACTIONS.forEach(function (action) {
    shortcutToggle(action).addEventListener('change', function () { onShortcutToggleChanged(action); });
  });

  document.querySelectorAll('.hotkey-recorder').forEach(function (box) {
    box.addEventListener('click', function () { startRecording(box.getAttribute('data-action')); });
  });

  document.getElementById('btn-change-desktop-folder').addEventListener('click', onSelectSaveFolder);
  document.getElementById('btn-open-desktop-folder').addEventListener('click', onOpenDesktopFolder);
  document.getElementById('btn-reset-hotkeys').addEventListener('click', onResetHotkeys);
  document.getElementById('btn-reset-defaults').addEventListener('click', onResetDefaults);
  document.getElementById('branding-url').addEventListener('click', onBrandingClick);
}

async function refreshOnReopen() {
  try {
    var config = await bridge().getConfig();
    populateUI(config);
    checkHotkeyStatus();
  } catch (error) {
    console.warn('[Settings] Error refreshing config on reopen:', error);
  }
}

async function init() {
  try {
    initEventListeners();
    if (bridgeOffers('onReopened')) {
      bridge().onReopened(refreshOnReopen);
    }
    var config = await bridge().getConfig();
    populateUI(config);
    checkHotkeyStatus();
  } catch (error) {
    console.error('Error initializing settings:', error);
  }
}

function onKeyUp(event) {
  if (isWindowsKey(event)) windowsKeyHeld = false;
}

window.addEventListener('keydown', onRecorderKeyDown);
window.addEventListener('keyup', onKeyUp);
// A release while the window had no focus never arrives.
window.addEventListener('blur', function () { windowsKeyHeld = false; });

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', init);
} else {
  init();
}
