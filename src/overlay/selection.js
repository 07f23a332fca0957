// The selection rectangle, the veil's hole, the dimension badge and the toolbar's place.
import { page, el } from './state.js';
import { getScale } from './scale.js';

const TOOLBAR_PAD = 10;
const TOOLBAR_FALLBACK_WIDTH = 630;
const TOOLBAR_FALLBACK_HEIGHT = 40;

const clamp = (value, upper) => Math.max(0, Math.min(value, upper));

// A resize clears the annotation canvas; the page's wiring says what draws it
// again, so that the selection does not depend on the annotation layer.
let redrawAfterResize = () => {};

export function onAnnotationCanvasResize(callback) {
  redrawAfterResize = callback;
}

export function renderBackground() {
  if (!page.isImageLoaded) return;
  const img = page.screenImage;
  const canvas = el.bgCanvas;
  canvas.width = img.naturalWidth || window.innerWidth;
  canvas.height = img.naturalHeight || window.innerHeight;
  canvas.style.width = '100%';
  canvas.style.height = '100%';
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
}

export function setSelection(x, y, width, height) {
  const innerW = window.innerWidth;
  const innerH = window.innerHeight;
  const sx = clamp(x, innerW);
  const sy = clamp(y, innerH);
  const sw = clamp(width, innerW - sx);
  const sh = clamp(height, innerH - sy);
  const active = sw > 4 && sh > 4;
  Object.assign(page.selection, { x: sx, y: sy, width: sw, height: sh, active });

  if (!active) {
    el.selectionBox.classList.add('hidden');
    el.toolbar.classList.add('hidden');
    el.maskRect.setAttribute('width', '0');
    el.maskRect.setAttribute('height', '0');
    return;
  }

  const box = el.selectionBox;
  box.classList.remove('hidden');
  box.style.left = `${sx}px`;
  box.style.top = `${sy}px`;
  box.style.width = `${sw}px`;
  box.style.height = `${sh}px`;

  // A canvas keeps the whole part of a fractional size; compare against that so
  // that a move (same size) never clears it.
  const canvas = el.annotationCanvas;
  if (canvas.width !== Math.floor(sw) || canvas.height !== Math.floor(sh)) {
    canvas.width = sw;
    canvas.height = sh;
    redrawAfterResize();
  }

  el.maskRect.setAttribute('x', String(sx));
  el.maskRect.setAttribute('y', String(sy));
  el.maskRect.setAttribute('width', String(sw));
  el.maskRect.setAttribute('height', String(sh));

  const scale = getScale();
  el.badgeDimensions.textContent =
    `${Math.round(sw * scale.x)} \u00D7 ${Math.round(sh * scale.y)} px`;

  positionToolbar();
}

export function positionToolbar() {
  const toolbar = el.toolbar;
  toolbar.classList.remove('hidden');
  const w = toolbar.offsetWidth || TOOLBAR_FALLBACK_WIDTH;
  const h = toolbar.offsetHeight || TOOLBAR_FALLBACK_HEIGHT;
  const innerW = window.innerWidth;
  const innerH = window.innerHeight;
  const sel = page.selection;
  const pad = TOOLBAR_PAD;

  let left = sel.x + sel.width - w;
  if (left + w > innerW - pad) left = innerW - w - pad;
  if (left < pad) left = pad;

  let top = sel.y + sel.height + pad;
  if (top + h > innerH - pad) {
    top = sel.y - h - pad;
    if (top < pad) top = Math.max(pad, sel.y + sel.height - h - pad);
  }

  toolbar.style.left = `${Math.round(left)}px`;
  toolbar.style.top = `${Math.round(top)}px`;
}

// How each handle moves the rectangle's edges: factors for dx and dy.
const RESIZE_RULES = {
  nw: { x: 1, y: 1, w: -1, h: -1 },
  n:  { x: 0, y: 1, w: 0,  h: -1 },
  ne: { x: 0, y: 1, w: 1,  h: -1 },
  e:  { x: 0, y: 0, w: 1,  h: 0 },
  se: { x: 0, y: 0, w: 1,  h: 1 },
  s:  { x: 0, y: 0, w: 0,  h: 1 },
  sw: { x: 1, y: 0, w: -1, h: 1 },
  w:  { x: 1, y: 0, w: -1, h: 0 },
};

export function handleResizeDrag(clientX, clientY) {
  const rule = RESIZE_RULES[page.activeResizeHandle];
  if (!rule) return;
  const dx = clientX - page.dragStartX;
  const dy = clientY - page.dragStartY;
  const init = page.initialSelection;
  let x = init.x + rule.x * dx;
  let y = init.y + rule.y * dy;
  let width = init.width + rule.w * dx;
  let height = init.height + rule.h * dy;
  // Dragged past the opposite edge: mirror over it and go on from there.
  if (width < 0) { x += width; width = -width; }
  if (height < 0) { y += height; height = -height; }
  setSelection(x, y, width, height);
}

export function handleMoveDrag(clientX, clientY) {
  const dx = clientX - page.dragStartX;
  const dy = clientY - page.dragStartY;
  const init = page.initialSelection;
  const { width, height } = page.selection;
  const x = clamp(init.x + dx, window.innerWidth - width);
  const y = clamp(init.y + dy, window.innerHeight - height);
  setSelection(x, y, width, height);
}

export function isInsideSelection(px, py) {
  const s = page.selection;
  return s.active && px >= s.x && px <= s.x + s.width && py >= s.y && py <= s.y + s.height;
}
