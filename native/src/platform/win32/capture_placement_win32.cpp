// Lays the overlay's client area exactly over a desktop rectangle.
#include <cstdint>

#include "platform/overlay_placement.h"
#include "platform/win32/capture_gdi.h"

namespace pictorn::platform {
namespace win32 {

void place_overlay_client_area(HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!window || !IsWindow(window)) return;
    // Drop caption, border and sizing frame, keep (or add) WS_POPUP.
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & 0x7F3BFFFFu) | WS_POPUP));
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, 0x37);

    RECT outer{}, inner{};
    POINT origin{0, 0};
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    ClientToScreen(window, &origin);
    // Whatever border is left goes outside the rectangle.
    const int64_t left = int64_t{x} + outer.left - origin.x;
    const int64_t top = int64_t{y} + outer.top - origin.y;
    const int64_t full_width = int64_t{width} + (outer.right - outer.left) - (inner.right - inner.left);
    const int64_t full_height = int64_t{height} + (outer.bottom - outer.top) - (inner.bottom - inner.top);
    SetWindowPos(window, HWND_TOPMOST, static_cast<int>(left), static_cast<int>(top), static_cast<int>(full_width),
                 static_cast<int>(full_height), 0x30);
}

}  // namespace win32

void place_overlay_client_area(const OverlayWindow& window, int32_t x, int32_t y, int32_t width, int32_t height) {
    win32::place_overlay_client_area(static_cast<HWND>(window.native_handle), x, y, width, height);
}

}  // namespace pictorn::platform
