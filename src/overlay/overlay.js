// Overlay page controller: wires the capture intake, the pointer handling and
// the annotation and action modules.
import { handleInitCapture } from './intake.js';
import { onMouseDown, onMouseMove, onMouseUp } from './pointer.js';
import { onAnnotationCanvasResize } from './selection.js';
import { initAnnotationControls, redrawAnnotations } from './annotations.js';
import { initActions } from './actions.js';
import { initKeys } from './keys.js';

onAnnotationCanvasResize(redrawAnnotations);
window.pictornOverlay.onInitCapture(handleInitCapture);

window.addEventListener('mousedown', onMouseDown);
window.addEventListener('mousemove', onMouseMove);
window.addEventListener('mouseup', onMouseUp);
// A right-button drag selects like any other; the web view's own menu would only get in the way.
window.addEventListener('contextmenu', (event) => event.preventDefault());

initAnnotationControls();
initActions();
initKeys();
