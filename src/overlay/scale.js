// Native pixels per CSS pixel, from the image and the window (never the device pixel ratio).
import { page } from './state.js';

export function getScale() {
  const img = page.screenImage;
  return {
    x: img && img.naturalWidth ? img.naturalWidth / window.innerWidth : 1,
    y: img && img.naturalHeight ? img.naturalHeight / window.innerHeight : 1,
  };
}
