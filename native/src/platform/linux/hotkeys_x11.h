#pragma once
// What the X11 hook thread offers this program's windows. While a window holds
// the keyboard (the overlay does while shown) no root-window grab can fire, so
// the window hands its key presses here before its page sees them.
#include <X11/Xlib.h>

namespace pictorn::platform {

// When the press (the key code and modifier state of its X event) is one of the
// bound combinations, as the hook thread matches its own key-downs, hands it to
// the hook thread as if its grab had fired (debounced there like every press)
// and tells the window to drop it. Caps Lock and Num Lock do not count, as for
// the grabs. Any thread; `display` is the caller's own connection.
bool take_bound_key_press(Display* display, unsigned keycode, unsigned state);

}  // namespace pictorn::platform
