// On X11 the host owns the overlay's geometry (an override-redirect popup that a
// window manager cannot move), so placement is a request to the host.
#include "platform/overlay_placement.h"

namespace pictorn::platform {

void place_overlay_client_area(const OverlayWindow& window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (window.set_bounds) window.set_bounds(x, y, width, height);
}

}  // namespace pictorn::platform
