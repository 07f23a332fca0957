# A region capture through the built-in Ctrl+Win+S shortcut: the overlay with the
# frozen screen, then a selection dragged on it, with its frame, size badge and toolbar.
xdotool key ctrl+super+s
overlay_window=$(wait_for_window "^pictorn Overlay$")
if [ -n "$overlay_window" ]; then
  echo "the overlay is shown over the frozen screen (X window $overlay_window)"
  sleep 1  # the window may be shown by the native fallback before the page has drawn
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  x0=$((screen_w / 4)) y0=$((screen_h / 4)) x1=$((screen_w * 3 / 4)) y1=$((screen_h * 2 / 3))
  xdotool mousemove "$x0" "$y0" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8))
  done
  xdotool mouseup 1 mousemove 5 5
  sleep 1  # let the page draw the selection
  echo "a selection of $((x1 - x0)) x $((y1 - y0)) px is drawn on it"
  shoot overlay
  xdotool key Escape
else
  echo "no overlay came up after Ctrl+Win+S (see pictorn.log)"
fi
