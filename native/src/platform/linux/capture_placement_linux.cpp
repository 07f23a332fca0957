// On X11 the host owns the overlay's geometry (an override-redirect popup that a
// window manager cannot move), so placement is a request to the host, in root
// coordinates.
#include "platform/linux/capture_x11_display.h"
#include "platform/overlay_placement.h"

namespace pictorn::platform {

void place_overlay_client_area(const OverlayWindow& window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!window.set_bounds) return;
    x11::RootPoint origin;
    {
        // Let go before the host's call: the main thread may want the connection.
        auto& connection = x11::CaptureConnection::shared();
        auto lock = connection.lock();
        if (Display* display = connection.display()) origin = x11::desktop_origin(display);
    }
    window.set_bounds(x + origin.x, y + origin.y, width, height);
}

}  // namespace pictorn::platform
