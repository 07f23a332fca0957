// The overlay's keyboard shortcuts. Letters are compared by the character the
// key types, lower-cased, so they follow the user's keyboard layout.
import { handleUndo, handleRedo } from './annotations.js';
import { handleCopy, handleSave, closeAndRelease } from './actions.js';
import { whenReleased } from './pointer.js';

const TOOL_KEYS = {
  v: 'select', p: 'pen', l: 'line', a: 'arrow', r: 'rect', o: 'ellipse', t: 'text', b: 'blur', n: 'number',
};

export function onKeyDown(event) {
  const target = event.target;
  // The text editor handles its own Enter and Escape.
  if (target && (target.tagName === 'TEXTAREA' || target.tagName === 'INPUT')) return;

  const key = typeof event.key === 'string' && event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const ctrl = event.ctrlKey || event.metaKey;

  if (key === 'Escape') {
    closeAndRelease();
  } else if (ctrl && key === 'c') {
    event.preventDefault();
    whenReleased(handleCopy);
  } else if (ctrl && key === 's') {
    event.preventDefault();
    whenReleased(handleSave);
  } else if (ctrl && key === 'z') {
    event.preventDefault();
    if (event.shiftKey) handleRedo();
    else handleUndo();
  } else if (ctrl && key === 'y') {
    event.preventDefault();
    handleRedo();
  } else if (key === 'Enter') {
    event.preventDefault();
    whenReleased(handleCopy);
  } else if (Object.prototype.hasOwnProperty.call(TOOL_KEYS, key)) {
    // Clicking the button also commits an open text editor.
    const button = document.querySelector(`.tool-btn[data-tool="${TOOL_KEYS[key]}"]`);
    if (button) button.click();
  }
}

export function initKeys() {
  window.addEventListener('keydown', onKeyDown);
}
