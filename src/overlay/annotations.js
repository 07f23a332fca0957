// Annotation layer: tools, colour and width, text editor, records with undo/redo.
// The selection code calls these entry points; drawing itself is added here.
import { el } from './state.js';

export const annotationState = {
  activeTool: 'select',
  currentColor: '#ffd400',
  currentStrokeWidth: 4,
  annotations: [],
  redoStack: [],
  isDrawingAnnotation: false,
  currentAnnotation: null,
  currentTextTarget: null,
};

// Toolbar listeners of the annotation controls (tool buttons, colour, undo, redo).
export function initAnnotationControls() {}

function setActiveToolButton(tool) {
  for (const button of document.querySelectorAll('.tool-btn[data-tool]')) {
    button.classList.toggle('active', button.dataset.tool === tool);
  }
}

// A capture's intake: records and history go, the tool returns to select.
// Colour and width carry over for as long as the page lives.
export function resetAnnotationState() {
  annotationState.annotations = [];
  annotationState.redoStack = [];
  annotationState.isDrawingAnnotation = false;
  annotationState.currentAnnotation = null;
  annotationState.activeTool = 'select';
  setActiveToolButton('select');
}

export function clearAnnotationCanvas() {
  const canvas = el.annotationCanvas;
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
}

// Draws one record on any 2D context.
export function renderAnnotation(_record, _ctx) {}

export function redrawAnnotations() {
  const canvas = el.annotationCanvas;
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  for (const record of annotationState.annotations) renderAnnotation(record, ctx);
}

// Press inside the active selection with a drawing tool; coordinates relative to the selection.
export function startAnnotation(_x, _y) {}
export function continueAnnotation(_x, _y) {}
export function finishAnnotation() {
  annotationState.isDrawingAnnotation = false;
  annotationState.currentAnnotation = null;
}

export function isColorPopoverOpen() {
  return !el.colorPopover.classList.contains('hidden');
}

export function closeColorPopover() {
  el.colorPopover.classList.add('hidden');
}

export function isTextEditorOpen() {
  return !el.textEditor.classList.contains('hidden');
}

export function commitText() {
  cancelText();
}

export function cancelText() {
  annotationState.currentTextTarget = null;
  el.textEditor.classList.add('hidden');
  el.textInput.value = '';
  el.textInput.style.height = '';
}
