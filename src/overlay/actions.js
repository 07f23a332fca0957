// Copy, save and share actions, the close, and the toast.
// The shutter sound plays after a copy or a save.
import { page, el } from './state.js';
import { setSelection } from './selection.js';
import { annotationState, isTextEditorOpen, commitText, cancelText } from './annotations.js';
import { generateMergedImage } from './export.js';
import { clearPressStates } from './pointer.js';
import { playShutterSound } from '../common/utils/sound.js';

export const actionState = {
  isSaving: false,
  toastTimeout: null,
};

export const SAVE_BTN_DEFAULT_HTML = el.saveButton.innerHTML;

const DEFAULT_TOAST_MS = 3000;
const ERROR_TOAST_MS = 4000;
const SHARE_START_TOAST_MS = 2500;
const SHUTTER_VOLUME = 0.4;
const CLOSE_AFTER_COPY_MS = 250;
const CLOSE_AFTER_SAVE_MS = 250;
const CLOSE_AFTER_SHARE_MS = 800;
const CLOSE_AFTER_CLIPBOARD_ONLY_SHARE_MS = 1000;

const bridge = () => window.pictornOverlay;

// Action buttons.
export function initActions() {
  document.getElementById('btn-copy').addEventListener('click', () => { handleCopy(); });
  el.saveButton.addEventListener('click', () => { handleSave(); });
  document.getElementById('btn-whatsapp').addEventListener('click', () => { handleWhatsApp(); });
  document.getElementById('btn-cancel').addEventListener('click', () => closeAndRelease());
}

export function resetSaveButton() {
  actionState.isSaving = false;
  el.saveButton.disabled = false;
  el.saveButton.style.opacity = '';
  el.saveButton.innerHTML = SAVE_BTN_DEFAULT_HTML;
}

export function hideToast() {
  if (actionState.toastTimeout !== null) {
    clearTimeout(actionState.toastTimeout);
    actionState.toastTimeout = null;
  }
  el.toast.classList.add('hidden');
}

// One toast: a new message replaces the shown one and restarts the timer.
export function showToast(message, duration = DEFAULT_TOAST_MS) {
  el.toastMessage.textContent = message;
  el.toast.classList.remove('hidden');
  if (actionState.toastTimeout !== null) clearTimeout(actionState.toastTimeout);
  actionState.toastTimeout = setTimeout(() => {
    actionState.toastTimeout = null;
    el.toast.classList.add('hidden');
  }, duration);
}

// The host rejects with the error text itself; other failures are Error objects.
function errorText(error) {
  if (error && typeof error === 'object' && typeof error.message === 'string') return error.message;
  return String(error);
}

function shutterEnabled() {
  const general = (page.config && page.config.general) || {};
  return general.playShutterSound !== false;
}

// Never cancelled, but a no-op once the capture the action began in has been
// closed, else it would close the next capture shown meanwhile.
function closeLater(serial, delay) {
  setTimeout(() => {
    if (page.captureSerial === serial) closeAndRelease();
  }, delay);
}

export async function handleCopy() {
  const serial = page.captureSerial;
  if (isTextEditorOpen()) commitText();
  const result = generateMergedImage('png');
  if (!result) return;
  if (shutterEnabled()) playShutterSound(SHUTTER_VOLUME);
  try {
    await bridge().copyToClipboard(result.dataUrl);
  } catch (error) {
    // The overlay stays open with its selection and annotations, so the user can retry.
    showToast(`Copy failed: ${errorText(error)}`, ERROR_TOAST_MS);
    return;
  }
  showToast('Copied to clipboard');
  closeLater(serial, CLOSE_AFTER_COPY_MS);
}

export async function handleSave() {
  if (actionState.isSaving) return;
  const serial = page.captureSerial;
  if (isTextEditorOpen()) commitText();
  actionState.isSaving = true;
  try {
    const save = (page.config && page.config.save) || {};
    const format = String(save.format || 'png').toLowerCase();
    // The target first, so that the Save As dialog opens at once.
    const target = await bridge().getSavePath({ formatOverride: format });
    if (!target || target.canceled) {
      resetSaveButton();
      return;
    }
    if (target.error) {
      resetSaveButton();
      showToast(`Error: ${target.error}`, ERROR_TOAST_MS);
      return;
    }
    el.saveButton.disabled = true;
    el.saveButton.style.opacity = '0.5';

    const result = generateMergedImage(target.format || format);
    if (!result) {
      resetSaveButton();
      return;
    }
    const written = await bridge().writeFile(target.targetPath, result.dataUrl, {
      qualityLevelOverride: save.qualityLevel || 'medium',
    });
    if (written && written.success) {
      if (shutterEnabled()) playShutterSound(SHUTTER_VOLUME);
      showToast(`Saved as ${written.fileName}`);
      // The guard stays set until the close resets it.
      closeLater(serial, CLOSE_AFTER_SAVE_MS);
    } else {
      resetSaveButton();
      showToast(`Save failed: ${(written && written.error) || 'Unknown error'}`, ERROR_TOAST_MS);
    }
  } catch (error) {
    resetSaveButton();
    showToast(`Save failed: ${errorText(error)}`, ERROR_TOAST_MS);
  }
}

export async function handleWhatsApp() {
  const serial = page.captureSerial;
  if (isTextEditorOpen()) commitText();
  const result = generateMergedImage('png');
  if (!result) return;
  const button = document.getElementById('btn-whatsapp');
  button.style.opacity = '0.7';
  try {
    showToast('Opening WhatsApp...', SHARE_START_TOAST_MS);
    const reply = await bridge().shareWhatsApp(result.dataUrl);
    if (reply && reply.success && reply.clipboardCopied) {
      showToast('Image copied to clipboard! Paste (Ctrl+V) in WhatsApp', ERROR_TOAST_MS);
      closeLater(serial, CLOSE_AFTER_SHARE_MS);
    } else if (reply && reply.success) {
      // The app was asked to open but the image is not on the clipboard: closing
      // now would lose it, so the overlay stays for a copy or a save.
      showToast('WhatsApp opened, but the image could not be copied to the clipboard', ERROR_TOAST_MS);
    } else if (reply && reply.clipboardCopied) {
      showToast('Image copied to clipboard! Paste (Ctrl+V) directly into WhatsApp', ERROR_TOAST_MS);
      closeLater(serial, CLOSE_AFTER_CLIPBOARD_ONLY_SHARE_MS);
    } else {
      showToast(reply && reply.error ? `WhatsApp: ${reply.error}` : 'Could not launch WhatsApp', ERROR_TOAST_MS);
    }
  } catch (error) {
    showToast(`WhatsApp share error: ${errorText(error)}`, ERROR_TOAST_MS);
  } finally {
    button.style.opacity = '';
  }
}

function releaseCanvas(canvas) {
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  canvas.width = 1;
  canvas.height = 1;
}

// Hides the window and frees the full-resolution screen until the next capture.
export function closeAndRelease() {
  page.captureSerial += 1;
  cancelText();
  clearPressStates();
  const closing = bridge().closeOverlay();
  // Not waited for: the bridge has logged a rejection already.
  if (closing && typeof closing.catch === 'function') closing.catch(() => {});
  resetSaveButton();
  releaseCanvas(el.bgCanvas);
  releaseCanvas(el.annotationCanvas);
  page.screenImage.onload = null;
  page.screenImage.onerror = null;
  // The decoded screen and its data URL (tens of MB at 4K) go with the image.
  page.screenImage.removeAttribute('src');
  page.screenImage = new Image();
  page.isImageLoaded = false;
  annotationState.annotations = [];
  annotationState.redoStack = [];
  setSelection(0, 0, 0, 0);
}
