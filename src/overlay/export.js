// The selected part of the frozen screen with every annotation, at the image's
// native resolution, as a data URL.
import { page, el } from './state.js';
import { annotationState, renderAnnotation } from './annotations.js';

const QUALITY_BY_LEVEL = { low: 0.70, high: 1.00 };
const DEFAULT_QUALITY = 0.90;

function axisScale(naturalSize, canvasSize, innerSize) {
  if (naturalSize) return naturalSize / innerSize;
  // Before the image has a natural size, the background canvas may still tell.
  const fromCanvas = canvasSize / innerSize;
  return Number.isFinite(fromCanvas) && fromCanvas > 0 ? fromCanvas : 1;
}

function exportScale() {
  const img = page.screenImage;
  const bg = el.bgCanvas;
  return {
    x: axisScale(img && img.naturalWidth, bg.width, window.innerWidth),
    y: axisScale(img && img.naturalHeight, bg.height, window.innerHeight),
  };
}

// "JPEG", ".jpeg" and "jpg" all name the same thing.
function normalizeFormat(format) {
  const f = String(format).toLowerCase().replace(/^\./, '');
  return f === 'jpeg' ? 'jpg' : f;
}

function qualityFor(level) {
  return Object.prototype.hasOwnProperty.call(QUALITY_BY_LEVEL, level) ? QUALITY_BY_LEVEL[level] : DEFAULT_QUALITY;
}

function exportSource() {
  const bg = el.bgCanvas;
  if (bg.width > 1 && bg.height > 1) return bg;
  const img = page.screenImage;
  if (img && img.complete && img.naturalWidth > 0) return img;
  return null;
}

export function generateMergedImage(format = 'png') {
  const sel = page.selection;
  if (!sel.active || sel.width < 1 || sel.height < 1) return null;

  const scale = exportScale();
  const nativeX = Math.round(sel.x * scale.x);
  const nativeY = Math.round(sel.y * scale.y);
  const nativeW = Math.round(sel.width * scale.x);
  const nativeH = Math.round(sel.height * scale.y);
  if (nativeW < 1 || nativeH < 1) return null;

  const canvas = document.createElement('canvas');
  canvas.width = nativeW;
  canvas.height = nativeH;
  const ctx = canvas.getContext('2d');
  ctx.imageSmoothingEnabled = false;

  const fmt = normalizeFormat(format);
  if (fmt === 'jpg') {
    // JPEG has no transparency.
    ctx.fillStyle = '#FFFFFF';
    ctx.fillRect(0, 0, nativeW, nativeH);
  }

  const source = exportSource();
  if (source) ctx.drawImage(source, nativeX, nativeY, nativeW, nativeH, 0, 0, nativeW, nativeH);

  // Records are CSS pixels relative to the selection: the scale alone places them.
  ctx.save();
  ctx.scale(scale.x, scale.y);
  for (const record of annotationState.annotations) renderAnnotation(record, ctx);
  ctx.restore();

  const save = (page.config && page.config.save) || {};
  const quality = qualityFor(save.qualityLevel);
  let dataUrl;
  if (fmt === 'jpg') dataUrl = canvas.toDataURL('image/jpeg', quality);
  else if (fmt === 'webp') dataUrl = canvas.toDataURL('image/webp', quality);
  else dataUrl = canvas.toDataURL('image/png');

  // Let the full-resolution pixels go right away.
  canvas.width = 0;
  canvas.height = 0;
  return { dataUrl, width: nativeW, height: nativeH, format: fmt };
}
