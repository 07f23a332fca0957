// Press, move and release on the window: new selections, moves, resizes and
// the hand-over to the annotation tools.
import { page, el } from './state.js';
import { setSelection, positionToolbar, handleResizeDrag, handleMoveDrag, isInsideSelection } from './selection.js';
import {
  annotationState, isColorPopoverOpen, closeColorPopover, isTextEditorOpen, commitText,
  startAnnotation, continueAnnotation, finishAnnotation,
} from './annotations.js';

// Actions waiting for the press to end (whenReleased).
let afterRelease = [];

// Ends every press-driven state without the release's effects. A press cut
// short by the overlay's close or by a new capture never gets its release (the
// hidden window does not receive it), and must not come back in the next capture.
export function clearPressStates() {
  afterRelease = [];
  page.isDraggingSelection = false;
  page.isMovingSelection = false;
  page.activeResizeHandle = null;
  annotationState.isDrawingAnnotation = false;
  annotationState.currentAnnotation = null;
}

function pressInProgress() {
  return page.isDraggingSelection || page.isMovingSelection || page.activeResizeHandle !== null
    || annotationState.isDrawingAnnotation;
}

// Copy and save take the selection as it is; one asked for while the button is
// still held runs once the press has ended. The web view can deliver a key
// before the last moves and the release when frames are slow, so Enter right
// after the release would otherwise copy the selection of a few moves before.
export function whenReleased(action) {
  if (pressInProgress()) afterRelease.push(action);
  else action();
}

function startDrag(event) {
  page.dragStartX = event.clientX;
  page.dragStartY = event.clientY;
  page.initialSelection = { ...page.selection };
}

export function onMouseDown(event) {
  const target = event.target instanceof Element ? event.target : null;
  if (target && (el.toolbar.contains(target) || el.textEditor.contains(target))) return;

  if (isColorPopoverOpen()) closeColorPopover();

  if (isTextEditorOpen()) {
    commitText();
    return;
  }

  const handle = target && target.closest('.handle');
  if (handle) {
    page.activeResizeHandle = handle.dataset.handle;
    startDrag(event);
    return;
  }

  const x = event.clientX;
  const y = event.clientY;
  if (isInsideSelection(x, y)) {
    if (annotationState.activeTool === 'select') {
      page.isMovingSelection = true;
      startDrag(event);
    } else {
      if (annotationState.activeTool === 'text') event.preventDefault();
      startAnnotation(x - page.selection.x, y - page.selection.y);
    }
    return;
  }

  page.isDraggingSelection = true;
  page.dragStartX = x;
  page.dragStartY = y;
  setSelection(x, y, 0, 0);
}

export function onMouseMove(event) {
  // No button held any more: the release went elsewhere, so end the press here.
  if (event.buttons === 0 && pressInProgress()) {
    onMouseUp();
    return;
  }
  const x = event.clientX;
  const y = event.clientY;
  if (page.activeResizeHandle) {
    handleResizeDrag(x, y);
  } else if (page.isMovingSelection) {
    handleMoveDrag(x, y);
  } else if (annotationState.isDrawingAnnotation) {
    continueAnnotation(x - page.selection.x, y - page.selection.y);
  } else if (page.isDraggingSelection) {
    setSelection(
      Math.min(page.dragStartX, x),
      Math.min(page.dragStartY, y),
      Math.abs(x - page.dragStartX),
      Math.abs(y - page.dragStartY),
    );
  }
}

export function onMouseUp() {
  if (page.isDraggingSelection) {
    page.isDraggingSelection = false;
    // Only a newly drawn selection has the 10 px minimum.
    if (page.selection.width < 10 || page.selection.height < 10) setSelection(0, 0, 0, 0);
    else positionToolbar();
  }
  if (page.isMovingSelection) {
    page.isMovingSelection = false;
    positionToolbar();
  }
  if (page.activeResizeHandle) {
    page.activeResizeHandle = null;
    positionToolbar();
  }
  if (annotationState.isDrawingAnnotation) finishAnnotation();
  const waiting = afterRelease;
  afterRelease = [];
  for (const action of waiting) action();
}
