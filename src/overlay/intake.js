// Capture intake: reset, image load, background, preselection and reveal.
import { page, el, DIMMER_FILL } from './state.js';
import { setSelection, renderBackground } from './selection.js';
import { getScale } from './scale.js';
import { resetAnnotationState, closeColorPopover, cancelText, clearAnnotationCanvas } from './annotations.js';
import { resetSaveButton, hideToast } from './actions.js';
import { clearPressStates } from './pointer.js';

export function handleInitCapture({ captureData, config }) {
  const capture = captureData || {};
  page.captureSerial += 1;
  page.config = config || {};
  page.currentMode = capture.mode || 'region';

  resetAnnotationState();
  clearPressStates();

  setSelection(0, 0, 0, 0);
  el.toolbar.classList.add('hidden');
  closeColorPopover();
  cancelText();
  hideToast();
  clearAnnotationCanvas();

  el.dimmerRect.setAttribute('fill', DIMMER_FILL);

  resetSaveButton();

  // An older image still loading must not draw over this capture.
  const previous = page.screenImage;
  previous.onload = null;
  previous.onerror = null;

  const img = new Image();
  page.screenImage = img;
  page.isImageLoaded = false;
  img.onload = () => onImageLoaded(img, capture);
  img.onerror = (event) => {
    console.error('Failed to load screen capture image:', event);
    page.isImageLoaded = false;
  };
  img.src = capture.captureDataUrl;
}

function onImageLoaded(img, capture) {
  if (img !== page.screenImage) return;
  page.isImageLoaded = true;
  renderBackground();
  preselect(capture);
  // Show the window only once the drawn frame is on screen.
  afterNextFrame(() => {
    const bridge = window.pictornOverlay;
    if (bridge && typeof bridge.revealOverlay === 'function') {
      const pending = bridge.revealOverlay();
      // Not waited for: the bridge has logged a rejection already.
      if (pending && typeof pending.catch === 'function') pending.catch(() => {});
    }
  });
}

// A web view whose window is hidden may get no animation frames until it is
// shown, so a hidden page asks right away instead of waiting for the native
// one-second fallback. Either way the callback runs once.
function afterNextFrame(callback) {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    callback();
  };
  requestAnimationFrame(once);
  if (document.visibilityState === 'hidden') setTimeout(once, 0);
}

function preselect(capture) {
  if (page.currentMode === 'fullscreen') {
    setSelection(0, 0, window.innerWidth, window.innerHeight);
  } else if (page.currentMode === 'window' && capture.windowBounds) {
    const bounds = capture.windowBounds;
    const scale = getScale();
    setSelection(
      Math.round(bounds.x / scale.x),
      Math.round(bounds.y / scale.y),
      Math.round(bounds.width / scale.x),
      Math.round(bounds.height / scale.y),
    );
  }
}
