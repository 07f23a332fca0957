#pragma once
// Lays a window so that the area its page draws in covers exactly a desktop
// rectangle. Every failure inside is ignored.
#include <cstdint>
#include <functional>

namespace pictorn::platform {

// The overlay as this layer sees it: the OS window (an HWND on Windows) and the
// host's own move, which placement goes through where the host owns the
// geometry (X11). Either may be empty.
struct OverlayWindow {
    void* native_handle = nullptr;
    std::function<void(int32_t x, int32_t y, int32_t width, int32_t height)> set_bounds;
};

void place_overlay_client_area(const OverlayWindow& window, int32_t x, int32_t y, int32_t width,
                               int32_t height);

}  // namespace pictorn::platform
