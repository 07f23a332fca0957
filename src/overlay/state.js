// Page state shared by the overlay's modules. One object per concern, so that
// each module can reassign members without owning the binding.

export const page = {
  config: {},              // AppConfig snapshot that came with the current capture
  currentMode: 'region',
  // Counts captures and closes: a close scheduled after an action's toast acts
  // only while the capture it belongs to is still the one shown.
  captureSerial: 0,
  screenImage: new Image(),
  isImageLoaded: false,
  selection: { x: 0, y: 0, width: 0, height: 0, active: false },
  isDraggingSelection: false,
  isMovingSelection: false,
  activeResizeHandle: null, // "nw", "n", "ne", "e", "se", "s", "sw", "w" or null
  dragStartX: 0,
  dragStartY: 0,
  initialSelection: { x: 0, y: 0, width: 0, height: 0, active: false },
};

export const el = {
  bgCanvas: document.getElementById('bg-canvas'),
  maskRect: document.getElementById('mask-rect'),
  dimmerRect: document.getElementById('dimmer-rect'),
  selectionBox: document.getElementById('selection-box'),
  annotationCanvas: document.getElementById('annotation-canvas'),
  badgeDimensions: document.getElementById('badge-dimensions'),
  toolbar: document.getElementById('floating-toolbar'),
  colorPopover: document.getElementById('color-palette-popover'),
  textEditor: document.getElementById('text-editor-container'),
  textInput: document.getElementById('text-annotation-input'),
  toast: document.getElementById('overlay-toast'),
  toastMessage: document.getElementById('toast-message'),
  saveButton: document.getElementById('btn-save'),
};

export const DIMMER_FILL = 'rgba(17, 17, 17, 0.50)';
