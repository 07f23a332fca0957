# A region capture through the built-in Ctrl+Win+S shortcut: the overlay with the
# frozen screen, then a selection dragged on it, with its frame, size badge and
# toolbar, and a few annotations in it.
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
x0=$((screen_w / 4)) y0=$((screen_h / 4)) x1=$((screen_w * 3 / 4)) y1=$((screen_h * 2 / 3))
read -r bare_r bare_g bare_b < <(pixel "$x0" 5) || true
bare_r=${bare_r:-0} bare_g=${bare_g:-0} bare_b=${bare_b:-0}
xdotool key ctrl+super+s
overlay_window=$(wait_for_window "^pictorn Overlay$")
if [ -n "$overlay_window" ]; then
  echo "the overlay is shown over the frozen screen (X window $overlay_window)"
  # The window may be mapped before the page has painted the veil into it.
  wait_for_pixel "$x0" 5 $(((bare_r + 17 + 1) / 2)) $(((bare_g + 17 + 1) / 2)) $(((bare_b + 17 + 1) / 2)) ||
    echo "the veil did not show"
  xdotool mousemove "$x0" "$y0" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8))
  done
  xdotool mouseup 1 mousemove 5 5
  # The frame's right edge at the drag's end: the page has drawn the whole selection.
  if wait_for_pixel $((x1 - 1)) $(((y0 + y1) / 2 + 30)) 255 212 0; then
    echo "a selection of $((x1 - x0)) x $((y1 - y0)) px is drawn on it"
  else
    echo "the selection of $((x1 - x0)) x $((y1 - y0)) px did not show"
  fi
  # Annotations: an arrow, a rectangle, two numbered markers and a text. The web
  # view may take a key in after pointer events sent later, so each tool key gets
  # a moment before the pointer uses it.
  w=$((x1 - x0)) h=$((y1 - y0))
  at() { echo $((x0 + w * $1 / 100)) $((y0 + h * $2 / 100)); }
  tool() { xdotool key "$1"; sleep 1; }
  tool a
  xdotool mousemove $(at 10 80) mousedown 1 mousemove $(at 20 62) mousemove $(at 29 47) mouseup 1
  tool r
  xdotool mousemove $(at 32 12) mousedown 1 mousemove $(at 50 30) mousemove $(at 62 42) mouseup 1
  tool n
  xdotool mousemove $(at 68 14) click 1
  sleep 0.2
  xdotool mousemove $(at 68 30) click 1
  tool t
  xdotool mousemove $(at 32 48) click 1
  sleep 0.3  # the editor takes the keyboard just after it opens
  xdotool type --delay 30 "Look here"
  xdotool key Return mousemove 5 5
  sleep 2  # let the page draw the annotations
  shoot overlay
  xdotool key Escape
else
  echo "no overlay came up after Ctrl+Win+S (see pictorn.log)"
fi
