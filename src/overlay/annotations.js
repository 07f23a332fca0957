// Annotation layer: tools, colour and width, text editor, records with undo/redo.
// Records are in CSS pixels relative to the selection's top-left corner, so the
// same record draws live on the annotation canvas and, under a scale, on the
// export canvas at native resolution.
import { page, el } from './state.js';
import { getScale } from './scale.js';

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

const DRAG_TOOLS = new Set(['pen', 'line', 'arrow', 'rect', 'ellipse', 'blur']);
const DEFAULT_LINE_WIDTH = 4;
const TEXT_SIZE = 16;
const TEXT_OFFSET_X = 8;
const TEXT_OFFSET_Y = 6;
const TEXT_FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
const EDITOR_NOMINAL_WIDTH = 180;
const EDITOR_NOMINAL_HEIGHT = 40;
const EDITOR_MARGIN = 10;
const EDITOR_MIN_HEIGHT = 34;
const EDITOR_MAX_HEIGHT = 160;
const EDITOR_FOCUS_DELAY_MS = 20;
const MARKER_RADIUS = 14;
// Marker colours light enough to need a dark number.
const LIGHT_MARKER_COLORS = new Set(['#ffd400', '#ffffff', '#f59e0b', '#10b981']);
const BLUR_BLOCK = 8;

// Toolbar listeners of the annotation controls (tool buttons, colour, undo, redo)
// and the text editor's own input and keys.
export function initAnnotationControls() {
  for (const button of document.querySelectorAll('.tool-btn[data-tool]')) {
    button.addEventListener('click', () => chooseTool(button));
  }
  document.getElementById('color-picker-trigger').addEventListener('click', () => {
    el.colorPopover.classList.toggle('hidden');
    if (isColorPopoverOpen()) placeColorPopover();
    keepTyping();
  });
  for (const dot of document.querySelectorAll('.palette-dot')) {
    dot.addEventListener('click', () => { chooseColor(dot); keepTyping(); });
  }
  for (const button of document.querySelectorAll('.stroke-btn')) {
    button.addEventListener('click', () => { chooseStrokeWidth(button); keepTyping(); });
  }
  document.getElementById('btn-undo').addEventListener('click', () => { handleUndo(); keepTyping(); });
  document.getElementById('btn-redo').addEventListener('click', () => { handleRedo(); keepTyping(); });
  // A press on the toolbar would take the keyboard from an open editor, and the
  // rest of the text would go to the overlay's shortcuts.
  el.toolbar.addEventListener('mousedown', (event) => {
    if (isTextEditorOpen()) event.preventDefault();
  });

  el.textInput.addEventListener('input', fitTextInput);
  el.textInput.addEventListener('keydown', onTextInputKeyDown);
}

function chooseTool(button) {
  if (isTextEditorOpen()) commitText();
  annotationState.activeTool = button.dataset.tool;
  setActiveToolButton(button.dataset.tool);
}

// The controls that leave an open editor open give it the keyboard back.
function keepTyping() {
  if (isTextEditorOpen() && document.activeElement !== el.textInput) el.textInput.focus();
}

// Above the toolbar where that fits in the window, else below it.
function placeColorPopover() {
  const popover = el.colorPopover;
  popover.classList.remove('below');
  if (popover.getBoundingClientRect().top < 0) popover.classList.add('below');
}

function chooseColor(dot) {
  for (const other of document.querySelectorAll('.palette-dot')) other.classList.remove('selected');
  dot.classList.add('selected');
  annotationState.currentColor = dot.dataset.color;
  document.getElementById('active-color-swatch').style.background = dot.dataset.color;
  closeColorPopover();
}

function chooseStrokeWidth(button) {
  for (const other of document.querySelectorAll('.stroke-btn')) other.classList.remove('active');
  button.classList.add('active');
  annotationState.currentStrokeWidth = parseInt(button.dataset.width, 10);
}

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

function drawAll(extra) {
  const canvas = el.annotationCanvas;
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  for (const record of annotationState.annotations) renderAnnotation(record, ctx);
  if (extra) renderAnnotation(extra, ctx);
}

export function redrawAnnotations() {
  drawAll(null);
}

function addRecord(record) {
  annotationState.annotations.push(record);
  annotationState.redoStack = [];
  redrawAnnotations();
}

// Press inside the active selection with a drawing tool; coordinates relative to the selection.
export function startAnnotation(x, y) {
  const tool = annotationState.activeTool;
  if (tool === 'text') {
    openInlineTextEditor(x, y);
  } else if (tool === 'number') {
    addNumberBadge(x, y);
  } else if (DRAG_TOOLS.has(tool)) {
    annotationState.isDrawingAnnotation = true;
    annotationState.currentAnnotation = {
      tool,
      color: annotationState.currentColor,
      width: annotationState.currentStrokeWidth,
      startX: x,
      startY: y,
      points: [{ x, y }],
    };
  }
}

// Every move adds a point and redraws everything: the live preview.
export function continueAnnotation(x, y) {
  const record = annotationState.currentAnnotation;
  if (!record) return;
  record.points.push({ x, y });
  drawAll(record);
}

export function finishAnnotation() {
  const record = annotationState.currentAnnotation;
  annotationState.isDrawingAnnotation = false;
  annotationState.currentAnnotation = null;
  if (record) addRecord(record);
}

// Numbers follow the markers present, so an undone marker gives its number back.
export function getNextBadgeNumber() {
  let highest = 0;
  for (const record of annotationState.annotations) {
    if (record.tool === 'number' && record.number > highest) highest = record.number;
  }
  return highest + 1;
}

export function addNumberBadge(x, y) {
  addRecord({ tool: 'number', number: getNextBadgeNumber(), color: annotationState.currentColor, x, y });
}

export function handleUndo() {
  if (annotationState.annotations.length === 0) return;
  annotationState.redoStack.push(annotationState.annotations.pop());
  redrawAnnotations();
}

export function handleRedo() {
  if (annotationState.redoStack.length === 0) return;
  annotationState.annotations.push(annotationState.redoStack.pop());
  redrawAnnotations();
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

export function openInlineTextEditor(x, y) {
  annotationState.currentTextTarget = { x, y };
  let left = page.selection.x + x;
  let top = page.selection.y + y;
  // Keep the box inside the window; the text itself still goes where the press was.
  if (left + EDITOR_NOMINAL_WIDTH > window.innerWidth - EDITOR_MARGIN) {
    left = Math.max(EDITOR_MARGIN, window.innerWidth - EDITOR_NOMINAL_WIDTH - EDITOR_MARGIN);
  }
  if (top + EDITOR_NOMINAL_HEIGHT > window.innerHeight - EDITOR_MARGIN) {
    top = Math.max(EDITOR_MARGIN, window.innerHeight - EDITOR_NOMINAL_HEIGHT - EDITOR_MARGIN);
  }
  const box = el.textEditor;
  box.style.left = `${left}px`;
  box.style.top = `${top}px`;
  box.classList.remove('hidden');
  const input = el.textInput;
  input.value = '';
  input.style.height = `${EDITOR_MIN_HEIGHT}px`;
  input.style.color = annotationState.currentColor;
  // The press that opened the editor would take the focus back if given at once.
  setTimeout(() => input.focus(), EDITOR_FOCUS_DELAY_MS);
}

function fitTextInput() {
  const input = el.textInput;
  input.style.height = 'auto';
  input.style.height = `${Math.min(EDITOR_MAX_HEIGHT, Math.max(EDITOR_MIN_HEIGHT, input.scrollHeight))}px`;
}

function onTextInputKeyDown(event) {
  // Enter and Escape during an input-method composition belong to the composition.
  if (event.isComposing) return;
  if (event.key === 'Enter' && !event.shiftKey) {
    event.preventDefault();
    event.stopPropagation();
    commitText();
  } else if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    cancelText();
  }
}

export function commitText() {
  const target = annotationState.currentTextTarget;
  if (target) {
    const text = el.textInput.value.trim();
    if (text) {
      addRecord({
        tool: 'text',
        text,
        color: annotationState.currentColor,
        x: target.x + TEXT_OFFSET_X,
        y: target.y + TEXT_OFFSET_Y,
        size: TEXT_SIZE,
      });
    }
  }
  cancelText();
}

export function cancelText() {
  annotationState.currentTextTarget = null;
  // A hidden textarea that keeps the focus still takes the letters typed next
  // (WebKitGTK), and they would turn up in a later text.
  if (document.activeElement === el.textInput) el.textInput.blur();
  el.textEditor.classList.add('hidden');
  el.textInput.value = '';
  el.textInput.style.height = '';
}

function lastPoint(record) {
  return record.points[record.points.length - 1];
}

function spannedRect(record) {
  const end = lastPoint(record);
  return {
    x: Math.min(record.startX, end.x),
    y: Math.min(record.startY, end.y),
    width: Math.abs(end.x - record.startX),
    height: Math.abs(end.y - record.startY),
  };
}

const RENDERERS = {
  pen(ctx, record) {
    const points = record.points;
    if (points.length < 2) return;
    ctx.beginPath();
    ctx.moveTo(points[0].x, points[0].y);
    for (let i = 1; i < points.length; i++) ctx.lineTo(points[i].x, points[i].y);
    ctx.stroke();
  },
  line(ctx, record) {
    const end = lastPoint(record);
    ctx.beginPath();
    ctx.moveTo(record.startX, record.startY);
    ctx.lineTo(end.x, end.y);
    ctx.stroke();
  },
  arrow(ctx, record) {
    const end = lastPoint(record);
    drawArrow(ctx, record.startX, record.startY, end.x, end.y, (record.width || DEFAULT_LINE_WIDTH) * 2.5);
  },
  rect(ctx, record) {
    const r = spannedRect(record);
    ctx.strokeRect(r.x, r.y, r.width, r.height);
  },
  ellipse(ctx, record) {
    const end = lastPoint(record);
    const cx = (record.startX + end.x) / 2;
    const cy = (record.startY + end.y) / 2;
    const rx = Math.max(1, Math.abs(end.x - record.startX) / 2);
    const ry = Math.max(1, Math.abs(end.y - record.startY) / 2);
    ctx.beginPath();
    ctx.ellipse(cx, cy, rx, ry, 0, 0, Math.PI * 2);
    ctx.stroke();
  },
  blur(ctx, record) {
    const r = spannedRect(record);
    pixelateRegion(ctx, r.x, r.y, r.width, r.height);
  },
  text(ctx, record) {
    const size = record.size;
    ctx.font = `600 ${size}px ${TEXT_FONT_FAMILY}`;
    ctx.textBaseline = 'top';
    ctx.textAlign = 'left';
    String(record.text).split('\n').forEach((line, i) => {
      ctx.fillText(line, record.x, record.y + i * 1.25 * size);
    });
  },
  number(ctx, record) {
    ctx.beginPath();
    ctx.arc(record.x, record.y, MARKER_RADIUS, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = LIGHT_MARKER_COLORS.has(String(record.color).toLowerCase()) ? '#111111' : '#ffffff';
    ctx.font = 'bold 12px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(String(record.number), record.x, record.y);
  },
};

// Draws one record on any 2D context, in that context's current coordinate system.
export function renderAnnotation(record, ctx) {
  const draw = record && Object.prototype.hasOwnProperty.call(RENDERERS, record.tool) ? RENDERERS[record.tool] : null;
  if (!draw) return;
  ctx.save();
  try {
    ctx.strokeStyle = record.color;
    ctx.fillStyle = record.color;
    ctx.lineWidth = record.width || DEFAULT_LINE_WIDTH;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    draw(ctx, record);
  } finally {
    ctx.restore();
  }
}

export function drawArrow(ctx, fromX, fromY, toX, toY, headLength) {
  const angle = Math.atan2(toY - fromY, toX - fromX);
  ctx.beginPath();
  ctx.moveTo(fromX, fromY);
  ctx.lineTo(toX, toY);
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(toX, toY);
  ctx.lineTo(toX - headLength * Math.cos(angle - Math.PI / 6), toY - headLength * Math.sin(angle - Math.PI / 6));
  ctx.lineTo(toX - headLength * Math.cos(angle + Math.PI / 6), toY - headLength * Math.sin(angle + Math.PI / 6));
  ctx.closePath();
  ctx.fill();
}

// Mosaic over a region given in CSS pixels relative to the selection. Each 8 px
// block takes the colour of the one frozen-screen pixel at its centre, so the
// blocks show the clean screen and hide whatever was drawn beneath them.
export function pixelateRegion(ctx, x, y, width, height) {
  if (width < 2 || height < 2) return;
  try {
    const scale = getScale();
    const nativeX = Math.round((page.selection.x + x) * scale.x);
    const nativeY = Math.round((page.selection.y + y) * scale.y);
    const nativeW = Math.round(width * scale.x);
    const nativeH = Math.round(height * scale.y);
    const pixels = el.bgCanvas.getContext('2d').getImageData(nativeX, nativeY, nativeW, nativeH).data;
    for (let py = 0; py < height; py += BLUR_BLOCK) {
      const bh = Math.min(BLUR_BLOCK, height - py);
      const row = Math.min(nativeH - 1, Math.floor((py + bh / 2) * scale.y));
      for (let px = 0; px < width; px += BLUR_BLOCK) {
        const bw = Math.min(BLUR_BLOCK, width - px);
        const col = Math.min(nativeW - 1, Math.floor((px + bw / 2) * scale.x));
        const i = (row * nativeW + col) * 4;
        ctx.fillStyle = `rgba(${pixels[i]}, ${pixels[i + 1]}, ${pixels[i + 2]}, ${pixels[i + 3] / 255})`;
        ctx.fillRect(x + px, y + py, bw, bh);
      }
    }
  } catch {
    // Unreadable pixels (an empty native region, for one) leave the area as it is.
  }
}
