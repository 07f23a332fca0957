// Export, copy/save/share actions, toast and keys.
// The shutter sound plays after a copy or a save.
import { el } from './state.js';
import { playShutterSound } from '../common/utils/sound.js';

export const actionState = {
  isSaving: false,
  toastTimeout: null,
};

export const SAVE_BTN_DEFAULT_HTML = el.saveButton.innerHTML;

// Action buttons and the keyboard handler.
export function initActions() {
  void playShutterSound;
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
